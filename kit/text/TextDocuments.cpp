// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/text/TextDocuments.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace kv
{
namespace
{
bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

int digitValue (char c, bool hexadecimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexadecimal && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hexadecimal && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Walks zero-terminated, well-formed UTF-8 XML text the way JUCE's
    XmlDocument splits it, without building anything. Every byte of a
    multi-byte character is 0x80 or above, and in well-formed UTF-8 such a
    character is U+0080 or above, so it is never markup to JUCE either. */
class XmlScanner
{
public:
    explicit XmlScanner (const char* text) : p (text) {}

    int deepestNesting()
    {
        int depth = 0, deepest = 0;

        for (;;)
        {
            if (depth == 0)
            {
                skipSpaces();
                if (*p != '<')
                    return -1; // text before the root, or nothing at all
            }

            const char c = *p;
            if (c == 0)
                return -1; // unclosed elements
            if (c == '&')
            {
                if (! skipReference())
                    return -1;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }

            if (startsWith (p, "<!--"))
            {
                if (! skipPast (4, "-->"))
                    return -1;
                continue;
            }
            if (depth == 0 && startsWith (p, "<?"))
            {
                // Only before the root: JUCE loops for ever on one that is
                // followed by text inside an element.
                if (! skipPast (2, "?>"))
                    return -1;
                continue;
            }
            if (depth > 0 && startsWith (p, "<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return -1;
                continue;
            }
            if (depth > 0 && p[1] == '/')
            {
                // JUCE ends the element at the next '>', whatever the name.
                if (! skipPast (2, ">"))
                    return -1;
                if (--depth == 0)
                    return deepest;
                continue;
            }

            ++p;
            if (! skipName())
                return -1;
            deepest = std::max (deepest, ++depth);

            for (;;) // the attributes
            {
                skipSpaces();
                if (*p == '>')
                {
                    ++p;
                    break;
                }
                if (*p == '/')
                {
                    if (p[1] != '>')
                        return -1;
                    p += 2;
                    if (--depth == 0)
                        return deepest;
                    break;
                }
                if (! skipName())
                    return -1;
                skipSpaces();
                if (*p++ != '=')
                    return -1;
                skipSpaces();
                if (! skipQuoted())
                    return -1;
            }
        }
    }

private:
    static bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
               || c == '.' || c == '-';
    }

    void skipSpaces()
    {
        while (isSpace (*p))
            ++p;
    }

    /** Steps over opener bytes, then past the next terminator. */
    bool skipPast (std::size_t opener, const char* terminator)
    {
        const char* end = std::strstr (p + opener, terminator);
        if (end == nullptr)
            return false;
        p = end + std::strlen (terminator);
        return true;
    }

    /** An ASCII name; JUCE takes non-ASCII letters into names, so a name
        that runs into one is refused. */
    bool skipName()
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return (unsigned char) *p < 0x80;
    }

    bool skipQuoted()
    {
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        for (;;)
        {
            const char c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                if (! skipReference())
                    return false;
                continue;
            }
            ++p;
        }
    }

    /** JUCE jumps from an unknown '&' to the next ';' (over tags and quotes),
        and past a malformed number's first wrong character: only the forms
        it reads exactly are let through. */
    bool skipReference()
    {
        ++p;
        for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (p, name))
            {
                p += std::strlen (name);
                return true;
            }
        }
        if (*p != '#')
            return false;
        ++p;
        const bool hexadecimal = *p == 'x';
        if (hexadecimal)
            ++p;
        const int maxDigits = hexadecimal ? 6 : 7; // enough for U+10FFFF
        std::uint32_t value = 0;
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const int digit = digitValue (*p, hexadecimal);
            if (digit < 0 || ++digits > maxDigits)
                return false;
            value = value * (hexadecimal ? 16u : 10u) + (std::uint32_t) digit;
        }
        ++p;
        return value >= 1 && value <= 0x10ffff;
    }

    const char* p;
};

/** Walks zero-terminated, well-formed UTF-8 JSON text; the open containers
    are kept in a string instead of on the call stack. */
class JsonScanner
{
public:
    explicit JsonScanner (const char* text) : p (text) {}

    int deepestNesting()
    {
        std::string open; // '{' or '[' per open container
        int deepest = 0;
        bool wantValue = true;

        for (;;)
        {
            skipSpaces();

            if (wantValue)
            {
                const char c = *p;
                if (c != '{' && c != '[')
                {
                    if (! skipScalar())
                        return -1;
                    wantValue = false;
                    continue;
                }

                ++p;
                open += c;
                deepest = std::max (deepest, (int) open.size());
                skipSpaces();
                if (*p == closerOf (c))
                {
                    ++p;
                    open.pop_back();
                    wantValue = false;
                }
                else if (c == '{' && ! skipMemberName())
                {
                    return -1;
                }
                continue;
            }

            if (open.empty())
                return *p == 0 ? deepest : -1;

            const char c = *p++;
            if (c == closerOf (open.back()))
            {
                open.pop_back();
                continue;
            }
            if (c != ',')
                return -1;
            if (open.back() == '{')
            {
                skipSpaces();
                if (! skipMemberName())
                    return -1;
            }
            wantValue = true;
        }
    }

private:
    static char closerOf (char opener) { return opener == '{' ? '}' : ']'; }

    void skipSpaces()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
    }

    bool skipMemberName()
    {
        if (! skipString())
            return false;
        skipSpaces();
        if (*p != ':')
            return false;
        ++p;
        return true;
    }

    bool skipScalar()
    {
        switch (*p)
        {
            case '"': return skipString();
            case 't': return skipLiteral ("true");
            case 'f': return skipLiteral ("false");
            case 'n': return skipLiteral ("null");
            default:  return skipNumber();
        }
    }

    bool skipLiteral (const char* word)
    {
        if (! startsWith (p, word))
            return false;
        p += std::strlen (word);
        return true;
    }

    bool skipString()
    {
        if (*p != '"')
            return false;
        ++p;
        for (;;)
        {
            const auto c = (unsigned char) *p;
            if (c < 0x20)
                return false; // the end of the text or a raw control character
            ++p;
            if (c == '"')
                return true;
            if (c != '\\')
                continue;

            const char escaped = *p++;
            if (escaped == 'u')
            {
                for (int i = 0; i < 4; ++i, ++p)
                    if (digitValue (*p, true) < 0)
                        return false;
            }
            else if (std::strchr ("\"\\/bfnrt", escaped) == nullptr || escaped == 0)
            {
                return false;
            }
        }
    }

    /** Steps over digits, at least minimum and at most maximum of them. */
    bool skipDigits (int minimum, int maximum)
    {
        int count = 0;
        while (*p >= '0' && *p <= '9')
        {
            ++p;
            ++count;
        }
        return count >= minimum && count <= maximum;
    }

    bool skipNumber()
    {
        if (*p == '-')
            ++p;
        if (*p == '0')
            ++p;
        else if (! (*p >= '1' && *p <= '9') || ! skipDigits (1, 18))
            return false;
        if (*p == '.')
        {
            ++p;
            if (! skipDigits (1, std::numeric_limits<int>::max()))
                return false;
        }
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (! skipDigits (1, 4))
                return false;
        }
        return true;
    }

    const char* p;
};

/** size bytes of UTF-16 in the given byte order, or empty text when they
    are not text: an odd size, an unpaired surrogate or a zero. */
juce::String utf16Text (const unsigned char* bytes, std::size_t size, bool bigEndian)
{
    if (size % 2 != 0)
        return {};

    const auto unitAt = [bytes, bigEndian] (std::size_t i) {
        const auto first = (juce::juce_wchar) bytes[i], second = (juce::juce_wchar) bytes[i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (size / 2 + 1);
    for (std::size_t i = 0; i < size; i += 2)
    {
        auto c = unitAt (i);
        if (c >= 0xdc00 && c <= 0xdfff)
            return {}; // a low surrogate first
        if (c == 0)
            return {};
        if (c >= 0xd800 && c <= 0xdbff)
        {
            if (size - i < 4)
                return {}; // a high surrogate last
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return {};
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        characters.push_back (c);
    }
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

/** The zero-terminated UTF-8 bytes of text, when they are well-formed. The
    scanners take every byte of 80 and above for text; JUCE's decoder would
    read a longer form than needed (E0 80 BC, C0 BC) as the ASCII character
    it encodes, so the scanners would miss markup that the parsers see. */
const char* wellFormedBytes (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return platform::isWellFormedUtf8 (bytes, std::strlen (bytes)) ? bytes : nullptr;
}
} // namespace

juce::String textFromBytes (const void* data, std::size_t size)
{
    // A start and an end of the String's own type make JUCE copy exactly the
    // bytes between them, without decoding them.
    static_assert (std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>);

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        return {};

    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return utf16Text (bytes + 2, size - 2, bytes[0] == 0xfe);

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
        if (size == 0)
            return {};
    }

    // JUCE's String functions that step over characters (trim among them)
    // take a lead byte's word for its length and run past the end of text
    // that is not UTF-8: only well-formed text becomes a String.
    const auto* text = reinterpret_cast<const char*> (bytes);
    if (! platform::isWellFormedUtf8 (text, size))
        return {};
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size));
}

int xmlNestingDepth (const juce::String& text)
{
    const char* bytes = wellFormedBytes (text);
    return bytes == nullptr ? -1 : XmlScanner (bytes).deepestNesting();
}

std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text)
{
    const int depth = xmlNestingDepth (text);
    if (depth < 1 || depth > maxDocumentDepth)
        return {};

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return {};
    return xml;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    // copyXmlToBinary's layout: magic "VC2!", the text's length, the text.
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    juce::MemoryInputStream header (bytes, (size_t) headerSize, false);
    const auto magic = (juce::uint32) header.readInt();
    const auto length = (juce::uint32) header.readInt();
    if (magic != 0x21324356 || length == 0 || length > (juce::uint32) (sizeInBytes - headerSize)
        || length > (juce::uint32) maxStateXmlBytes)
        return {};

    return parseXmlDocument (textFromBytes (bytes + headerSize, length));
}

bool parseStrictNumber (const juce::String& input, float& value)
{
    const auto text = input.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    const std::string utf8 = text.toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    // from_chars takes no leading '+'; one is allowed before the number itself.
    if (*begin == '+' && end - begin > 1 && begin[1] != '+' && begin[1] != '-')
        ++begin;

    double parsed = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, parsed, std::chars_format::general);
    if (error != std::errc() || stop != end || ! std::isfinite (parsed))
        return false;

    const auto narrowed = (float) parsed;
    if (! std::isfinite (narrowed))
        return false;
    value = narrowed;
    return true;
}

int jsonNestingDepth (const juce::String& text)
{
    const char* bytes = wellFormedBytes (text);
    return bytes == nullptr ? -1 : JsonScanner (bytes).deepestNesting();
}
} // namespace kv

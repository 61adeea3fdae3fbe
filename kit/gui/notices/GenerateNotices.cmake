# Build step of korvale_notices_source: joins the intro and the sections
# named in MANIFEST (one "title|file|file..." per line) into one UTF-8 text
# with "\n" line ends, writes it to OUT_TXT, and writes OUT_CPP defining
# juce::String kv::notices::<FUNCTION>() with that text as bytes.
cmake_minimum_required(VERSION 3.22)

function(read_notice path out_var)
  file(READ "${path}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REGEX REPLACE "[ \t\r\n]+$" "" content "${content}")
  set(${out_var} "${content}" PARENT_SCOPE)
endfunction()

read_notice("${INTRO}" text)
string(APPEND text "\n")

file(STRINGS "${MANIFEST}" lines)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" parts "${line}")
  list(POP_FRONT parts title)
  string(LENGTH "${title}" title_length)
  string(REPEAT "=" ${title_length} rule)
  string(APPEND text "\n\n${title}\n${rule}\n")
  foreach(path IN LISTS parts)
    read_notice("${path}" body)
    string(APPEND text "\n${body}\n")
  endforeach()
endforeach()

file(WRITE "${OUT_TXT}" "${text}")

# Bytes as a C array: 16 to a line.
file(READ "${OUT_TXT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

file(WRITE "${OUT_CPP}"
"// Generated at build time from the notice files of the linked libraries.
#include \"kit/gui/Notices.h\"

namespace kv::notices
{
namespace
{
const unsigned char text[] = {
${bytes}
};
} // namespace

juce::String ${FUNCTION}()
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int) sizeof (text));
}
} // namespace kv::notices
")

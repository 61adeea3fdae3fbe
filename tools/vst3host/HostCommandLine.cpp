// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/vst3host/HostCommandLine.h"

#include "tools/vst3host/PluginHost.h"
#include "tools/vst3host/WavFiles.h"

#include <algorithm>

namespace korvale::host
{
namespace
{
struct Action
{
    juce::String name;
    juce::StringArray values;
};

struct Settings
{
    juce::String bundle;
    double rate = 0.0; // 0: the first input file's rate, else 48000
    std::vector<int> blocks { 512 };
    juce::String layout = "auto";
    std::vector<Action> actions;
};

bool parseBlockList (const juce::String& text, std::vector<int>& blocks)
{
    blocks.clear();
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        if (token.isEmpty() || ! token.containsOnly ("0123456789") || token.length() > 7)
            return false;
        const int value = token.getIntValue();
        if (value < 1)
            return false;
        blocks.push_back (value);
    }
    return ! blocks.empty();
}

/** Splits "id=value"; false when there is no "=" or no id. */
bool splitAssignment (const juce::String& text, juce::String& id, juce::String& value)
{
    const int eq = text.indexOfChar ('=');
    if (eq <= 0)
        return false;
    id = text.substring (0, eq);
    value = text.substring (eq + 1);
    return true;
}

bool parse (const juce::StringArray& args, Settings& settings, juce::String& error)
{
    static const std::pair<const char*, int> actionArity[] = {
        { "--info", 0 }, { "--params", 0 }, { "--layouts", 0 }, { "--set", 1 }, { "--set-text", 1 },
        { "--render", 2 }, { "--save-state", 1 }, { "--load-state", 1 }, { "--save-raw-state", 1 },
        { "--load-raw-state", 1 },
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto needValue = [&] (int count) {
            if (i + count >= args.size())
            {
                error = arg + " needs " + juce::String (count) + (count == 1 ? " value" : " values");
                return false;
            }
            return true;
        };

        if (arg == "--rate")
        {
            if (! needValue (1))
                return false;
            settings.rate = args[++i].getDoubleValue();
            if (! (settings.rate >= 1000.0 && settings.rate <= 768000.0))
            {
                error = "--rate must lie between 1000 and 768000";
                return false;
            }
        }
        else if (arg == "--block" || arg == "--blocks")
        {
            if (! needValue (1))
                return false;
            if (! parseBlockList (args[++i], settings.blocks))
            {
                error = arg + " takes positive sizes separated by commas";
                return false;
            }
        }
        else if (arg == "--layout")
        {
            if (! needValue (1))
                return false;
            settings.layout = args[++i];
            if (settings.layout != "mono" && settings.layout != "stereo" && settings.layout != "auto")
            {
                error = "--layout is mono, stereo or auto";
                return false;
            }
        }
        else if (arg.startsWith ("--"))
        {
            const auto* known = std::find_if (std::begin (actionArity), std::end (actionArity),
                                              [&] (const auto& a) { return arg == a.first; });
            if (known == std::end (actionArity))
            {
                error = "unknown option " + arg;
                return false;
            }
            if (! needValue (known->second))
                return false;
            Action action { arg, {} };
            for (int k = 0; k < known->second; ++k)
                action.values.add (args[++i]);
            settings.actions.push_back (action);
        }
        else if (settings.bundle.isEmpty())
            settings.bundle = arg;
        else
        {
            error = "unexpected argument " + arg;
            return false;
        }
    }
    if (settings.bundle.isEmpty())
    {
        error = "no plug-in bundle given";
        return false;
    }
    return true;
}

juce::File fileFor (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

class Session
{
public:
    Session (Settings s, std::ostream& o, std::ostream& e) : settings (std::move (s)), out (o), err (e) {}

    int run()
    {
        // The first input file decides the rate (unless given) and, for
        // "auto", the layout.
        double rate = settings.rate;
        for (const auto& action : settings.actions)
        {
            if (action.name != "--render")
                continue;
            if (readInput (action.values[0]) != exitOk)
                return exitFileError;
            break;
        }
        if (rate <= 0.0)
            rate = firstInputRate > 0.0 ? firstInputRate : 48000.0;

        const int maxBlock = *std::max_element (settings.blocks.begin(), settings.blocks.end());
        juce::String error;
        if (! host.load (settings.bundle, rate, maxBlock, error))
        {
            err << "error: " << error << "\n";
            return exitLoadFailed;
        }

        juce::String layout = settings.layout;
        if (layout == "auto")
            layout = firstInputChannels == 1 ? "mono" : "stereo";
        if (! host.setLayout (layout == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
        {
            err << "error: the plug-in refuses the " << layout << " layout\n";
            return exitLayoutRefused;
        }
        host.prepare (rate, maxBlock);

        for (const auto& action : settings.actions)
            if (const int code = perform (action); code != exitOk)
                return code;
        return exitOk;
    }

private:
    int readInput (const juce::String& path)
    {
        AudioFileData data;
        juce::String error;
        if (! readWavFile (fileFor (path), data, error))
        {
            err << "error: " << error << "\n";
            return exitFileError;
        }
        firstInputRate = data.sampleRate;
        firstInputChannels = data.audio.getNumChannels();
        return exitOk;
    }

    int perform (const Action& action)
    {
        if (action.name == "--info")
            return printInfo();
        if (action.name == "--params")
            return printParameters();
        if (action.name == "--layouts")
            return printLayouts();
        if (action.name == "--set" || action.name == "--set-text")
            return setParameter (action.values[0], action.name == "--set-text");
        if (action.name == "--render")
            return render (action.values[0], action.values[1]);
        if (action.name == "--save-state" || action.name == "--save-raw-state")
            return saveState (action.values[0], action.name == "--save-raw-state");
        if (action.name == "--load-state" || action.name == "--load-raw-state")
            return loadState (action.values[0], action.name == "--load-raw-state");
        return exitUsage;
    }

    int printInfo()
    {
        const auto& d = host.description();
        auto& p = host.instance();
        out << "name\t" << d.name << "\n"
            << "vendor\t" << d.manufacturerName << "\n"
            << "manufacturer-code\t" << host.manufacturerCode() << "\n"
            << "plugin-code\t" << host.pluginCode() << "\n"
            << "category\t" << d.category << "\n"
            << "version\t" << d.version << "\n"
            << "inputs\t" << p.getTotalNumInputChannels() << "\n"
            << "outputs\t" << p.getTotalNumOutputChannels() << "\n"
            << "sample-rate\t" << juce::String (host.sampleRate(), 0) << "\n"
            << "latency\t" << p.getLatencySamples() << "\n"
            << "tail-seconds\t" << juce::String (p.getTailLengthSeconds(), 6) << "\n"
            << "editor\t" << (p.hasEditor() ? "yes" : "no") << "\n"
            << "parameters\t" << p.getParameters().size() << "\n";
        return printParameters();
    }

    /** One line per parameter: index, VST3 id, name, normalised value, value
        text, default, step count. */
    int printParameters()
    {
        const auto& params = host.instance().getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            out << "param\t" << i << "\t" << (withId != nullptr ? withId->getParameterID() : juce::String (i)) << "\t"
                << p->getName (128) << "\t" << juce::String (p->getValue(), 6) << "\t"
                << p->getText (p->getValue(), 128) << "\t" << juce::String (p->getDefaultValue(), 6) << "\t"
                << p->getNumSteps() << "\n";
        }
        return exitOk;
    }

    int printLayouts()
    {
        using Set = juce::AudioChannelSet;
        const struct
        {
            const char* name;
            Set in, out;
        } cases[] = {
            // A VST3 host cannot offer an empty main bus (it can only switch a
            // bus off, which every plug-in must accept), so no such row here.
            { "mono", Set::mono(), Set::mono() },
            { "stereo", Set::stereo(), Set::stereo() },
            { "mono-stereo", Set::mono(), Set::stereo() },
            { "stereo-mono", Set::stereo(), Set::mono() },
        };
        const auto current = host.instance().getBusesLayout();
        for (const auto& c : cases)
            out << "layout\t" << c.name << "\t" << (host.supportsLayout (c.in, c.out) ? "yes" : "no") << "\n";
        host.instance().setBusesLayout (current);
        host.prepare (host.sampleRate(), *std::max_element (settings.blocks.begin(), settings.blocks.end()));
        return exitOk;
    }

    int setParameter (const juce::String& assignment, bool asText)
    {
        juce::String id, value;
        if (! splitAssignment (assignment, id, value))
        {
            err << "error: expected id=value, got " << assignment << "\n";
            return exitBadParameter;
        }
        auto* parameter = host.findParameter (id);
        if (parameter == nullptr)
        {
            err << "error: no parameter " << id << "\n";
            return exitBadParameter;
        }
        float normalised = 0.0f;
        if (asText)
            normalised = parameter->getValueForText (value);
        else
        {
            const auto trimmed = value.trim();
            if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
            {
                err << "error: not a number: " << value << "\n";
                return exitBadParameter;
            }
            normalised = trimmed.getFloatValue();
            if (! (normalised >= 0.0f && normalised <= 1.0f))
            {
                err << "error: normalised values lie between 0 and 1: " << value << "\n";
                return exitBadParameter;
            }
        }
        host.setParameter (*parameter, normalised);
        return exitOk;
    }

    int render (const juce::String& inPath, const juce::String& outPath)
    {
        AudioFileData input;
        juce::String error;
        if (! readWavFile (fileFor (inPath), input, error))
        {
            err << "error: " << error << "\n";
            return exitFileError;
        }
        // Each render starts from a freshly prepared plug-in, as after a
        // transport restart in a host.
        host.prepare (host.sampleRate(), *std::max_element (settings.blocks.begin(), settings.blocks.end()));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto output = host.render (input.audio, settings.blocks);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        if (! writeWavFile (fileFor (outPath), output, host.sampleRate(), error))
        {
            err << "error: " << error << "\n";
            return exitFileError;
        }
        const double audioSeconds = output.getNumSamples() / host.sampleRate();
        out << "rendered\t" << output.getNumSamples() << "\tsamples\t" << output.getNumChannels() << "\tchannels\t"
            << juce::String (audioSeconds, 3) << "\ts-audio\t" << juce::String (seconds, 3) << "\ts-cpu\n";
        return exitOk;
    }

    int saveState (const juce::String& path, bool raw)
    {
        juce::MemoryBlock blob;
        if (raw)
        {
            if (! host.saveComponentState (blob))
            {
                err << "error: the plug-in gave no state\n";
                return exitFileError;
            }
        }
        else
            blob = host.saveState();
        if (! fileFor (path).replaceWithData (blob.getData(), blob.getSize()))
        {
            err << "error: cannot write " << path << "\n";
            return exitFileError;
        }
        out << "state-saved\t" << (int) blob.getSize() << "\tbytes\n";
        return exitOk;
    }

    int loadState (const juce::String& path, bool raw)
    {
        juce::MemoryBlock blob;
        const auto file = fileFor (path);
        if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        {
            err << "error: cannot read " << path << "\n";
            return exitFileError;
        }
        if (raw)
            host.loadComponentState (blob);
        else
            host.loadState (blob);
        out << "state-loaded\t" << (int) blob.getSize() << "\tbytes\n";
        return exitOk;
    }

    Settings settings;
    std::ostream& out;
    std::ostream& err;
    PluginHost host;
    double firstInputRate = 0.0;
    int firstInputChannels = 0;
};
} // namespace

juce::String usageText()
{
    return "usage: korvale-vst3host BUNDLE.vst3 [settings] [actions]\n"
           "settings (apply to the whole run):\n"
           "  --rate HZ              sample rate (default: the first input file's, else 48000;\n"
           "                         files are not resampled)\n"
           "  --block N | --blocks A,B,...  block sizes, used in turn (default 512)\n"
           "  --layout mono|stereo|auto     main bus layout (auto: mono for a mono input file)\n"
           "actions (performed in the given order):\n"
           "  --info                 identity, channels, latency, parameters\n"
           "  --params               parameters: index, VST3 id, name, value, text, default, steps\n"
           "  --layouts              which bus layouts the plug-in accepts\n"
           "  --set ID=VALUE         set a normalised value (ID: parameter id or VST3 number)\n"
           "  --set-text ID=TEXT     set a value from its text\n"
           "  --render IN.wav OUT.wav  process a WAV file (output: 32-bit float WAV)\n"
           "  --save-state FILE | --load-state FILE          the host's state blob\n"
           "  --save-raw-state FILE | --load-raw-state FILE  the plug-in's own state bytes\n"
           "exit codes: 0 ok, 1 usage, 2 load failed, 3 file error, 4 bad parameter, 5 layout refused\n";
}

int runHostCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        out << usageText();
        return exitOk;
    }
    Settings settings;
    juce::String error;
    if (! parse (args, settings, error))
    {
        err << "error: " << error << "\n" << usageText();
        return exitUsage;
    }
    return Session (std::move (settings), out, err).run();
}
} // namespace korvale::host

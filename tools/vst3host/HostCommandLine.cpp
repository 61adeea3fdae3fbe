// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/vst3host/HostCommandLine.h"

#include "tools/vst3host/PluginHost.h"
#include "tools/vst3host/WavFiles.h"

#include <algorithm>
#include <set>

namespace korvale::host
{
namespace
{
// One requested action: the option as typed and the values that followed it on the command line,
// in that order.
struct Action
{
    juce::String name;
    juce::StringArray values;
};

// Everything parse collects; the settings apply to the whole run whatever their position among the
// actions, since no action runs until parsing has finished.
struct Settings
{
    juce::String bundle;
    double rate = 0.0; // 0: the first input file's rate, else 48000
    // Block sizes used in turn by each render; parseBlockList never leaves a successful parse with
    // this empty, so taking its largest element is always defined.
    std::vector<int> blocks { 512 };
    // Holds only "mono", "stereo" or "auto" after a successful parse.
    juce::String layout = "auto";
    // Actions in command-line order; each carries as many values as its entry in parse's arity
    // table.
    std::vector<Action> actions;
};

// Accepts only comma-separated tokens of digits, at most seven digits long, with a value of at
// least 1: "512,256" gives {512, 256}, while "512,-1", "0" or "12345678" make it return false.
// blocks is cleared first, so a later --blocks replaces an earlier list rather than adding to it.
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
    // eq <= 0 covers both a missing "=" (-1) and an empty id ("=0.5"); "gain=0.5" splits into
    // "gain" and "0.5", and everything after the first "=" is kept, so "a=b=c" gives value "b=c".
    const int eq = text.indexOfChar ('=');
    if (eq <= 0)
        return false;
    id = text.substring (0, eq);
    value = text.substring (eq + 1);
    return true;
}

// Walks the arguments once, consuming each option's values by advancing i; repeated settings
// overwrite earlier ones, and actions accumulate in order. On failure error holds a one-line
// message for the caller to print with the usage.
bool parse (const juce::StringArray& args, Settings& settings, juce::String& error)
{
    // Each action option with the number of values it consumes; an option found neither here nor
    // among the three settings is rejected as unknown.
    static const std::pair<const char*, int> actionArity[] = {
        { "--info", 0 }, { "--params", 0 }, { "--layouts", 0 }, { "--check", 0 }, { "--set", 1 }, { "--set-text", 1 },
        { "--render", 2 }, { "--save-state", 1 }, { "--load-state", 1 }, { "--save-raw-state", 1 },
        { "--load-raw-state", 1 },
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Checks that count more arguments follow i: with args {"x.vst3", "--render", "a.wav"} and
        // i = 1, 1 + 2 >= 3 fails with "--render needs 2 values". Values are taken by position, so
        // one that starts with "--" is still consumed as a value.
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
            // Written as a negated range test, so a text that does not parse (read as 0) is
            // rejected, and NaN fails both comparisons.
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
            // Linear search of the arity table by exact option text.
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
            // The first bare argument is the bundle; any later argument that is neither an option
            // nor an option's value ends parsing.
            error = "unexpected argument " + arg;
            return false;
        }
    }
    // Checked after the loop, so the bundle may stand anywhere on the line, even after the
    // actions.
    if (settings.bundle.isEmpty())
    {
        error = "no plug-in bundle given";
        return false;
    }
    return true;
}

// Relative paths resolve against the current working directory.
juce::File fileFor (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

// Runs one parsed command line against a single PluginHost: run loads and prepares the plug-in,
// then perform dispatches each action in order; out receives tab-separated result lines and err
// the error messages.
class Session
{
public:
    Session (Settings s, std::ostream& o, std::ostream& e) : settings (std::move (s)), out (o), err (e) {}

    // Returns the first non-zero exit code met: a failed read of the first render input, a failed
    // load, a refused layout, or the first failing action, after which later actions are skipped.
    int run()
    {
        // The first input file decides the rate (unless given) and, for
        // "auto", the layout.
        double rate = settings.rate;
        // Only the first --render action's input is read here, and only for its rate and channel
        // count; render reads the file again when that action runs.
        for (const auto& action : settings.actions)
        {
            if (action.name != "--render")
                continue;
            if (readInput (action.values[0]) != exitOk)
                return exitFileError;
            break;
        }
        // With no --rate and a 44100 Hz first input the rate is 44100; with no --rate and no
        // --render it is 48000.
        if (rate <= 0.0)
            rate = firstInputRate > 0.0 ? firstInputRate : 48000.0;

        // The plug-in is loaded and prepared for the largest block, since render may use any of
        // the listed sizes.
        const int maxBlock = *std::max_element (settings.blocks.begin(), settings.blocks.end());
        juce::String error;
        if (! host.load (settings.bundle, rate, maxBlock, error))
        {
            err << "error: " << error << "\n";
            return exitLoadFailed;
        }

        juce::String layout = settings.layout;
        // firstInputChannels stays 0 without a --render action, so "auto" then means stereo; only
        // a one-channel first input picks mono.
        if (layout == "auto")
            layout = firstInputChannels == 1 ? "mono" : "stereo";
        // The same channel set is requested for input and output.
        if (! host.setLayout (layout == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
        {
            err << "error: the plug-in refuses the " << layout << " layout\n";
            return exitLayoutRefused;
        }
        // setLayout leaves the plug-in unprepared, so it must be prepared again before any action
        // processes audio.
        host.prepare (rate, maxBlock);

        for (const auto& action : settings.actions)
            if (const int code = perform (action); code != exitOk)
                return code;
        return exitOk;
    }

private:
    // Records the file's rate and channel count; the samples themselves are dropped.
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

    // Names come from parse's table, so each carries its values; a name matched by none of these
    // gives exitUsage.
    int perform (const Action& action)
    {
        if (action.name == "--info")
            return printInfo();
        if (action.name == "--params")
            return printParameters();
        if (action.name == "--layouts")
            return printLayouts();
        if (action.name == "--check")
            return check();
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

    // Prints tab-separated key and value lines, then the lines of printParameters, so --info also
    // lists the parameters.
    int printInfo()
    {
        const auto& d = host.description();
        auto& p = host.instance();
        // The sample rate is printed with no decimals and the tail length with six.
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
            // Parameters that are not HostedAudioProcessorParameter have no VST3 id, so their
            // index is printed in the id column instead.
            auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            // Names and value texts are limited to 128 characters; values and defaults are printed
            // with six decimals.
            out << "param\t" << i << "\t" << (withId != nullptr ? withId->getParameterID() : juce::String (i)) << "\t"
                << p->getName (128) << "\t" << juce::String (p->getValue(), 6) << "\t"
                << p->getText (p->getValue(), 128) << "\t" << juce::String (p->getDefaultValue(), 6) << "\t"
                << p->getNumSteps() << "\n";
        }
        return exitOk;
    }

    // Probes four input/output pairs on the main buses; probing unprepares the plug-in, so the
    // layout in force is saved first, put back afterwards, and the plug-in prepared again for the
    // largest block.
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

    /** What a VST3 validator looks at that this host can check: the
        component's units and program lists (every program named), the
        parameter flags (bypass, automation), the bus arrangements offered
        and refused, and the latency after activation. Prints what it finds,
        one "problem" line per fault, and "check ok" or "check N problems". */
    int check()
    {
        // Each sub-check adds one sentence per fault, and they run in a fixed order so the output
        // lines come in the same sequence each run.
        juce::StringArray problems;
        checkPrograms (problems);
        checkParameterFlags (problems);
        checkArrangements (problems);

        // checkArrangements leaves the plug-in unprepared; preparing here activates it again,
        // which is when the latency is compared.
        host.prepare (host.sampleRate(), *std::max_element (settings.blocks.begin(), settings.blocks.end()));
        // Latency read straight from the component's IAudioProcessor, set against the value JUCE's
        // wrapper holds.
        const int latency = host.inspectComponent().latency;
        out << "latency-after-activation\t" << latency << "\n";
        if (latency != host.instance().getLatencySamples())
            problems.add ("after activation the component reports " + juce::String (latency)
                          + " samples of latency, the host holds " + juce::String (host.instance().getLatencySamples()));

        for (const auto& problem : problems)
            out << "problem\t" << problem << "\n";
        out << "check\t" << (problems.isEmpty() ? juce::String ("ok") : juce::String (problems.size()) + " problems") << "\n";
        // Any problem yields exitCheckFailed, which stops the remaining actions.
        return problems.isEmpty() ? exitOk : exitCheckFailed;
    }

    // Prints the units and program lists as the component reports them and adds a problem for
    // duplicate list ids, empty lists, unreadable or blank program names, units naming an
    // unpublished list, and a mismatch between the host's programs and the root unit's list.
    void checkPrograms (juce::StringArray& problems)
    {
        const auto view = host.inspectComponent();
        if (! view.hasUnitInfo)
            out << "units\tnone\n";

        // Ids seen so far; insert returning false marks a duplicate.
        std::set<int> listIds;
        // Points into view.programLists, which lives until the function returns, so the pointer
        // stays valid for the comparison below.
        const PluginHost::ProgramListEntry* rootList = nullptr;
        for (const auto& list : view.programLists)
        {
            const auto listName = "program list " + juce::String (list.id);
            out << "program-list\t" << list.id << "\t" << list.programCount << "\t" << list.name << "\n";
            if (! listIds.insert (list.id).second)
                problems.add (listName + " is published twice");
            if (list.programCount < 1)
                problems.add (listName + " has no programs");
            if (list.unreadNames > 0)
                problems.add (listName + ": " + juce::String (list.unreadNames) + " program names cannot be read");
            for (int k = 0; k < list.programNames.size(); ++k)
            {
                out << "program\t" << list.id << "\t" << k << "\t" << list.programNames[k] << "\n";
                // Names made only of whitespace count as missing.
                if (list.programNames[k].trim().isEmpty())
                    problems.add (listName + ", program " + juce::String (k) + ": has no name");
            }
        }
        for (const auto& unit : view.units)
        {
            const bool hasList = unit.programListId != PluginHost::noProgramList;
            out << "unit\t" << unit.id << "\t" << unit.parentId << "\t"
                << (hasList ? juce::String (unit.programListId) : juce::String ("none")) << "\t" << unit.name << "\n";
            if (hasList && listIds.count (unit.programListId) == 0)
                problems.add ("unit " + juce::String (unit.id) + " names program list " + juce::String (unit.programListId)
                              + ", which is not published");
            // Unit id 0 is the root unit; its list is looked up by id among the published lists,
            // the last match winning.
            if (hasList && unit.id == 0)
                for (const auto& list : view.programLists)
                    if (list.id == unit.programListId)
                        rootList = &list;
        }

        // The programs a host reaches through the program-change parameter
        // must be the root unit's list.
        auto& plugin = host.instance();
        juce::StringArray hostNames;
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            hostNames.add (plugin.getProgramName (i));
        out << "host-programs\t" << hostNames.size() << "\n";
        // Skipped when the host sees no programs; otherwise the names must match the root list in
        // count, order and text, and a missing root list counts as a mismatch.
        if (! hostNames.isEmpty() && (rootList == nullptr || rootList->programNames != hostNames))
            problems.add ("the program-change parameter's programs are not the root unit's program list");
    }

    // Lists each parameter's automation and bypass flags, then requires a name and a default
    // within 0 to 1 for each, a bypass-flagged parameter that is a two-step switch and is the
    // parameter with id "bypass" when that exists, and a "listen" parameter that is not
    // automatable.
    void checkParameterFlags (juce::StringArray& problems)
    {
        auto& plugin = host.instance();
        const auto* bypass = plugin.getBypassParameter();
        const auto& params = plugin.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            // Same id column as printParameters.
            const auto id = withId != nullptr ? withId->getParameterID() : juce::String (i);
            out << "flags\t" << i << "\t" << id << "\t" << p->getName (128) << "\t"
                << (p->isAutomatable() ? "automatable" : "not-automatable") << "\t" << (p == bypass ? "bypass" : "-") << "\n";
            if (p->getName (128).trim().isEmpty())
                problems.add ("parameter " + id + " has no name");
            // Negated range so a NaN default also counts as outside.
            if (! (p->getDefaultValue() >= 0.0f && p->getDefaultValue() <= 1.0f))
                problems.add ("parameter " + id + " has a default outside 0 to 1");
        }

        // Looked up by the id text "bypass" through its VST3 hash, so it matches only a parameter
        // whose id text is exactly that.
        const auto* named = host.findParameter ("bypass");
        if (bypass == nullptr)
            problems.add ("no parameter carries the bypass flag");
        else if (bypass->getNumSteps() != 2)
            problems.add ("the bypass parameter is not a switch");
        if (named != nullptr && named != bypass)
            problems.add ("\"bypass\" does not carry the bypass flag");
        if (const auto* listen = host.findParameter ("listen"); listen != nullptr && listen->isAutomatable())
            problems.add ("\"listen\" is automatable");
    }

    // Offers four main-bus arrangements through the component's IAudioProcessor rather than
    // through JUCE's bus layout calls, and checks that what the processor holds agrees with its
    // bus info and, when accepted, with the offer.
    void checkArrangements (juce::StringArray& problems)
    {
        const struct
        {
            const char* name;
            int in, out;
        } offers[] = { { "mono", 1, 1 }, { "stereo", 2, 2 }, { "mono-stereo", 1, 2 }, { "stereo-mono", 2, 1 } };

        int accepted = 0;
        for (const auto& o : offers)
        {
            const auto offer = host.offerArrangement (o.in, o.out);
            out << "offer\t" << o.name << "\t" << (offer.accepted ? "accepted" : "refused") << "\t" << offer.heldIn << "/"
                << offer.heldOut << "\n";
            accepted += offer.accepted ? 1 : 0;
            // Holding 2/2 by arrangement while the bus info reports 1/2, for example, is a problem
            // whether or not the offer was accepted.
            if (offer.heldIn != offer.busInfoIn || offer.heldOut != offer.busInfoOut)
                problems.add (juce::String ("after the offer ") + o.name + " the arrangements hold " + juce::String (offer.heldIn)
                              + "/" + juce::String (offer.heldOut) + " channels, the bus info "
                              + juce::String (offer.busInfoIn) + "/" + juce::String (offer.busInfoOut));
            // For example "mono-stereo" accepted but 2/2 held afterwards.
            if (offer.accepted && (offer.heldIn != o.in || offer.heldOut != o.out))
                problems.add (juce::String ("the offer ") + o.name + " was accepted but not applied");
        }
        if (accepted == 0)
            problems.add ("no bus arrangement is accepted");

        // Back to the layout the host runs with.
        auto& plugin = host.instance();
        // offerArrangement maps any count other than 1 to stereo, so this re-offers mono or stereo
        // per bus from the counts JUCE holds; the plug-in is still unprepared when this returns.
        if (! host.offerArrangement (plugin.getMainBusNumInputChannels(), plugin.getMainBusNumOutputChannels()).accepted)
            problems.add ("the host's own layout is refused");
    }

    // The numeric form takes a normalised value from 0 to 1: "gain=0.25" passes, while "gain=1.5",
    // "gain=" or "gain=x" fail with exitBadParameter; the text form leaves parsing to the
    // plug-in's getValueForText, whose result host.setParameter clamps to 0 to 1.
    int setParameter (const juce::String& assignment, bool asText)
    {
        juce::String id, value;
        if (! splitAssignment (assignment, id, value))
        {
            err << "error: expected id=value, got " << assignment << "\n";
            return exitBadParameter;
        }
        // The id is either a VST3 number or the id text, which findParameter hashes.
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
            // The character filter rejects words and units before getFloatValue reads the number.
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

    // Reads the file, resets the plug-in, processes the whole file in the configured block sizes
    // and writes the result tagged with the host's rate; the samples are not resampled.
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
        // The timing covers processing only, not reading or writing the files.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto output = host.render (input.audio, settings.blocks);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        if (! writeWavFile (fileFor (outPath), output, host.sampleRate(), error))
        {
            err << "error: " << error << "\n";
            return exitFileError;
        }
        // For example 96000 samples at 48000 Hz print as 2.000 seconds of audio.
        const double audioSeconds = output.getNumSamples() / host.sampleRate();
        out << "rendered\t" << output.getNumSamples() << "\tsamples\t" << output.getNumChannels() << "\tchannels\t"
            << juce::String (audioSeconds, 3) << "\ts-audio\t" << juce::String (seconds, 3) << "\ts-cpu\n";
        return exitOk;
    }

    // The plain form writes JUCE's whole state blob; the raw form writes only the component's own
    // bytes taken out of it, and fails when the blob holds none.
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
        // replaceWithData overwrites any existing file.
        if (! fileFor (path).replaceWithData (blob.getData(), blob.getSize()))
        {
            err << "error: cannot write " << path << "\n";
            return exitFileError;
        }
        out << "state-saved\t" << (int) blob.getSize() << "\tbytes\n";
        return exitOk;
    }

    // The file must exist and be readable; the host's load calls report no result, so state-loaded
    // only confirms the bytes were handed over.
    int loadState (const juce::String& path, bool raw)
    {
        juce::MemoryBlock blob;
        const auto file = fileFor (path);
        if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        {
            err << "error: cannot read " << path << "\n";
            return exitFileError;
        }
        // Raw bytes are wrapped back into the XML form that JUCE's state loader reads.
        if (raw)
            host.loadComponentState (blob);
        else
            host.loadState (blob);
        out << "state-loaded\t" << (int) blob.getSize() << "\tbytes\n";
        return exitOk;
    }

    // An owned copy of the parsed settings.
    Settings settings;
    // Both streams are held by reference and must outlive the Session.
    std::ostream& out;
    std::ostream& err;
    PluginHost host;
    // Zero until readInput succeeds; run treats zero as no input file.
    double firstInputRate = 0.0;
    int firstInputChannels = 0;
};
} // namespace

// Lists each option parse accepts and each ExitCode value.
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
           "  --check                what a VST3 validator checks: programs and units,\n"
           "                         parameter flags, bus arrangements, latency\n"
           "  --set ID=VALUE         set a normalised value (ID: parameter id or VST3 number)\n"
           "  --set-text ID=TEXT     set a value from its text\n"
           "  --render IN.wav OUT.wav  process a WAV file (output: 32-bit float WAV)\n"
           "  --save-state FILE | --load-state FILE          the host's state blob\n"
           "  --save-raw-state FILE | --load-raw-state FILE  the plug-in's own state bytes\n"
           "exit codes: 0 ok, 1 usage, 2 load failed, 3 file error, 4 bad parameter, 5 layout refused,\n"
           "            6 --check found problems\n";
}

// --help or -h anywhere in args, even in a value position, prints the usage and returns 0 before
// any parsing; a parse error prints the message followed by the usage and returns exitUsage.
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
    // The Session is a temporary, so the plug-in it loads is destroyed when run returns.
    return Session (std::move (settings), out, err).run();
}
} // namespace korvale::host

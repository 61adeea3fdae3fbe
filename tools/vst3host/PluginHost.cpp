// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/vst3host/PluginHost.h"

// The SDK's interface headers are not warning-clean.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>
#pragma GCC diagnostic pop

#include <algorithm>

namespace korvale::host
{
namespace
{
/** Reads the controller class id: JUCE's VST3 client builds it from two fixed
    words followed by the manufacturer and plug-in codes (big-endian). */
struct ClassIdReader : juce::ExtensionsVisitor
{
    // Leaves both codes empty when the component or its controller class id cannot be read.
    void visitVST3Client (const VST3Client& client) override
    {
        if (auto* component = client.getIComponentPtr())
        {
            Steinberg::TUID id {};
            if (component->getControllerClassId (id) == Steinberg::kResultOk)
            {
                // Bytes 8 to 11 and 12 to 15 of the 16-byte TUID.
                manufacturer = fourCharacters (id + 8);
                plugin = fourCharacters (id + 12);
            }
        }
    }

    // Gives the text only if all four bytes are printable ASCII (32 to 126); one byte outside that
    // range makes the whole code empty rather than partly printed.
    static juce::String fourCharacters (const Steinberg::int8* bytes)
    {
        juce::String text;
        for (int i = 0; i < 4; ++i)
        {
            const auto c = (juce::juce_wchar) (unsigned char) bytes[i];
            if (c < 32 || c > 126)
                return {};
            text << juce::String::charToString (c);
        }
        return text;
    }

    juce::String manufacturer, plugin;
};

/** The plug-in's VST3 component. */
struct ComponentFinder : juce::ExtensionsVisitor
{
    // The pointer is stored without taking a reference of its own, so it is usable only while
    // plugin exists.
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    Steinberg::Vst::IComponent* component = nullptr;
};

/** One of the component's interfaces, released with the object. */
template <typename Interface>
struct Queried
{
    // A successful queryInterface hands over a reference, which the destructor gives back; a null
    // source or failed query leaves pointer null, so callers test it with operator bool first.
    Queried (Steinberg::FUnknown* from, const Steinberg::TUID iid)
    {
        void* found = nullptr;
        if (from != nullptr && from->queryInterface (iid, &found) == Steinberg::kResultOk)
            pointer = static_cast<Interface*> (found);
    }
    ~Queried()
    {
        if (pointer != nullptr)
            pointer->release();
    }
    // A copy would release the same reference twice.
    Queried (const Queried&) = delete;
    Queried& operator= (const Queried&) = delete;
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    Interface* pointer = nullptr;
};

// Copies the first 127 characters into a zeroed buffer, so the text is terminated even when the
// plug-in filled all 128 without a terminator.
juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    Steinberg::Vst::String128 terminated {};
    std::copy (text, text + 127, terminated);
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (terminated)));
}
} // namespace

// load takes format 0, which is this VST3 format, the only one added.
PluginHost::PluginHost() { formats.addFormat (new juce::VST3PluginFormat()); }

// releaseResources runs only when prepared, so each preparation is matched by a release before the
// instance is destroyed.
PluginHost::~PluginHost()
{
    if (plugin != nullptr && prepared)
        plugin->releaseResources();
    plugin.reset();
}

// Resolves the path against the working directory, takes the first plug-in type the bundle
// declares and creates it at the given rate and block size; on failure error says why and false is
// returned.
bool PluginHost::load (const juce::String& bundlePath, double sampleRate, int maximumBlock, juce::String& error)
{
    auto* vst3 = formats.getFormat (0);
    juce::OwnedArray<juce::PluginDescription> found;
    auto path = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath).getFullPathName();
   #if JUCE_WINDOWS
    // JUCE's Windows VST3 hosting opens a bundle only by the module inside it.
    if (const juce::File bundle (path); bundle.isDirectory())
        path = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName()).getFullPathName();
   #endif
    // A missing path skips the search and reaches the same "no VST3 plug-in found" message.
    if (juce::File (path).exists())
        vst3->findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + path;
        return false;
    }
    desc = *found.getFirst();
    rate = sampleRate;
    // A block size of 0 or less becomes 1.
    maxBlock = std::max (1, maximumBlock);
    plugin = formats.createPluginInstance (desc, rate, maxBlock, error);
    if (plugin == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be created";
        return false;
    }
    return true;
}

// Each call walks the extensions afresh; a plug-in must have been loaded.
juce::String PluginHost::manufacturerCode() const
{
    ClassIdReader reader;
    plugin->getExtensions (reader);
    return reader.manufacturer;
}

juce::String PluginHost::pluginCode() const
{
    ClassIdReader reader;
    plugin->getExtensions (reader);
    return reader.plugin;
}

// Releases resources first, so the caller must call prepare before processing; one input and one
// output bus receive the same channel set.
bool PluginHost::setLayout (const juce::AudioChannelSet& set)
{
    if (prepared)
    {
        plugin->releaseResources();
        prepared = false;
    }
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin->setBusesLayout (layout);
}

// Only asks whether the pair is supported without applying it, but still leaves the plug-in
// unprepared.
bool PluginHost::supportsLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    if (prepared)
    {
        plugin->releaseResources();
        prepared = false;
    }
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return plugin->checkBusesLayoutSupported (layout);
}

// Builds a snapshot straight from the component's VST3 interfaces: latency from IAudioProcessor,
// then units and program lists from IUnitInfo; without IUnitInfo, hasUnitInfo is false and no
// units or lists are filled in.
PluginHost::ComponentView PluginHost::inspectComponent()
{
    using namespace Steinberg;
    ComponentFinder finder;
    plugin->getExtensions (finder);

    ComponentView view;
    if (Queried<Vst::IAudioProcessor> processor (finder.component, Vst::IAudioProcessor::iid); processor)
        view.latency = (int) processor->getLatencySamples();

    Queried<Vst::IUnitInfo> units (finder.component, Vst::IUnitInfo::iid);
    view.hasUnitInfo = (bool) units;
    if (! units)
        return view;

    for (int32 i = 0; i < units->getUnitCount(); ++i)
    {
        // A unit whose info cannot be read is left out, so view.units may hold fewer entries than
        // getUnitCount; kNoProgramListId is stored as noProgramList.
        Vst::UnitInfo info {};
        if (units->getUnitInfo (i, info) == kResultOk)
            view.units.push_back ({ (int) info.id, (int) info.parentUnitId,
                                    info.programListId == Vst::kNoProgramListId ? noProgramList : (int) info.programListId,
                                    fromString128 (info.name) });
    }
    for (int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (i, info) != kResultOk)
            continue;
        // unreadNames counts the names the plug-in refused to give.
        ProgramListEntry list { (int) info.id, (int) info.programCount, fromString128 (info.name), {}, 0 };
        for (int32 k = 0; k < info.programCount; ++k)
        {
            Vst::String128 name {};
            const bool read = units->getProgramName (info.id, k, name) == kResultOk;
            // An unread name still takes a slot, so index k in programNames stays program k.
            list.programNames.add (read ? fromString128 (name) : juce::String());
            list.unreadNames += read ? 0 : 1;
        }
        view.programLists.push_back (list);
    }
    return view;
}

// Unprepares the plug-in, offers one input and one output arrangement, and reads back what
// getBusArrangement and getBusInfo then report for bus 0; without IAudioProcessor the Offer is
// returned as default-constructed.
PluginHost::Offer PluginHost::offerArrangement (int inputChannels, int outputChannels)
{
    using namespace Steinberg;
    if (prepared)
    {
        plugin->releaseResources();
        prepared = false;
    }
    ComponentFinder finder;
    plugin->getExtensions (finder);
    Queried<Vst::IAudioProcessor> processor (finder.component, Vst::IAudioProcessor::iid);
    Offer offer;
    if (! processor)
        return offer;

    // Any count other than 1, including 0, is offered as stereo.
    auto arrangementFor = [] (int channels) { return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo; };
    Vst::SpeakerArrangement in = arrangementFor (inputChannels), out = arrangementFor (outputChannels);
    // Only kResultTrue counts as accepted.
    offer.accepted = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;

    // A failed query leaves its field as it was.
    auto held = [&] (Vst::BusDirection direction, int& arrangementChannels, int& infoChannels) {
        Vst::SpeakerArrangement arrangement = 0;
        if (processor->getBusArrangement (direction, 0, arrangement) == kResultOk)
            arrangementChannels = Vst::SpeakerArr::getChannelCount (arrangement);
        Vst::BusInfo info {};
        if (finder.component->getBusInfo (Vst::kAudio, direction, 0, info) == kResultOk)
            infoChannels = (int) info.channelCount;
    };
    held (Vst::kInput, offer.heldIn, offer.busInfoIn);
    held (Vst::kOutput, offer.heldOut, offer.busInfoOut);
    return offer;
}

// The plug-in ends prepared at the given rate and block size whatever its previous state.
void PluginHost::prepare (double sampleRate, int maximumBlock)
{
    // A prepared plug-in is released first so preparations never stack.
    if (prepared)
        plugin->releaseResources();
    rate = sampleRate;
    maxBlock = std::max (1, maximumBlock);
    plugin->setRateAndBufferSizeDetails (rate, maxBlock);
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (rate, maxBlock);
    // JUCE's VST3 host reads the plug-in's latency before activating it, and
    // the plug-in's report of the latency it settles on while activating
    // arrives through the message loop, which this tool does not run. A
    // second activation reads it back directly.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, maxBlock);
    prepared = true;
}

// Masking keeps 31 bits, so the decimal text never carries a sign.
juce::String PluginHost::vst3IdFor (const juce::String& parameterId)
{
    // JUCE's VST3 client: the id text's hash with the top bit cleared.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

// An all-digit id is compared as the VST3 number itself, such as "5"; any other id is hashed
// first. Parameters without a VST3 id never match, and null means no match.
juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& id) const
{
    const bool numeric = id.isNotEmpty() && id.containsOnly ("0123456789");
    const auto wanted = numeric ? id : vst3IdFor (id);
    for (auto* parameter : plugin->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

// Processes one zero-sample block so a just-set value passes through the plug-in's processing call
// without advancing any audio; the buffer has at least one channel.
void PluginHost::flushParameters()
{
    if (! prepared)
        prepare (rate, maxBlock);
    const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> empty (std::max (channels, 1), 0);
    juce::MidiBuffer midi;
    plugin->processBlock (empty, midi);
}

void PluginHost::setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // Out-of-range values, such as one from getValueForText, are clamped before being set.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    flushParameters();
}

// Copies the input into a work buffer of max(ins, outs, 1) channels, processes it in place block
// by block, and returns the first outs channels at the input's length.
juce::AudioBuffer<float> PluginHost::render (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes)
{
    const int ins = plugin->getTotalNumInputChannels();
    const int outs = plugin->getTotalNumOutputChannels();
    const int channels = std::max ({ ins, outs, 1 });
    const int total = input.getNumSamples();

    juce::AudioBuffer<float> work (channels, total);
    work.clear();
    // File channels repeat when there are fewer than the plug-in's inputs: a mono file feeds both
    // inputs of a stereo bus since c % 1 is 0; extra file channels are dropped.
    for (int c = 0; c < ins && input.getNumChannels() > 0; ++c)
        work.copyFrom (c, 0, input, c % input.getNumChannels(), 0, total);

    juce::MidiBuffer midi;
    size_t which = 0;
    for (int start = 0; start < total;)
    {
        // Sizes cycle and the last block is cut short: sizes {512, 100} over 1000 samples give
        // 512, 100, then 388; an empty list uses maxBlock.
        const int size = std::max (1, blockSizes.empty() ? maxBlock : blockSizes[which++ % blockSizes.size()]);
        const int n = std::min (size, total - start);
        // The block refers into work without copying, so the plug-in's output replaces the input
        // in place.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), channels, start, n);
        plugin->processBlock (block, midi);
        // No MIDI is sent, and clearing drops any events the plug-in wrote.
        midi.clear();
        start += n;
    }

    // A plug-in with no outputs still yields one silent channel.
    juce::AudioBuffer<float> output (std::max (outs, 1), total);
    output.clear();
    for (int c = 0; c < outs; ++c)
        output.copyFrom (c, 0, work, c, 0, total);
    return output;
}

juce::MemoryBlock PluginHost::saveState()
{
    juce::MemoryBlock blob;
    plugin->getStateInformation (blob);
    return blob;
}

void PluginHost::loadState (const juce::MemoryBlock& blob)
{
    plugin->setStateInformation (blob.getData(), (int) blob.getSize());
}

// Takes the base64 text of the IComponent child from JUCE's XML state blob; returns false when the
// blob is not such XML, has no such child or the text does not decode.
bool PluginHost::saveComponentState (juce::MemoryBlock& result)
{
    const auto blob = saveState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return false;
    auto* component = xml->getChildByName ("IComponent");
    result.reset();
    return component != nullptr && result.fromBase64Encoding (component->getAllSubText());
}

// Wraps the bytes into the same XML form with an IComponent child only, so no controller state
// goes with them.
void PluginHost::loadComponentState (const juce::MemoryBlock& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    loadState (blob);
}
} // namespace korvale::host

// Fills the part factory's creators for the library's modules when the program starts: one
// setBuiltInCreator line per module that a patch can hold, with its header. Programs that build
// patches take this archive whole. Static initialisation only.

#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/DeEsserPro.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/dynamics/TranceGate.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"
#include "dsp/effects/dynamics/Transient.h"
#include "dsp/effects/eq/GraphicEQ.h"
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/KillEQ.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DimensionChorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Ensemble.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/JunoChorus.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/RotarySpeaker.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageChorus.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/modulation/VolumeMods.h"
#include "dsp/effects/pitch/FrequencyShifter.h"
#include "dsp/effects/pitch/GrainCloud.h"
#include "dsp/effects/pitch/HalfSpeed.h"
#include "dsp/effects/vocal/AutoTune.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"
#include "dsp/effects/pitch/PitchShift.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"
#include "dsp/instruments/j106/J106.h"
#include "dsp/instruments/obsynth/OBSynth.h"
#include "dsp/instruments/sh101/Sh101.h"
#include "dsp/instruments/granular/GranularSynth.h"
#include "dsp/instruments/analoguepoly/AnaloguePoly.h"
#include "dsp/instruments/fmbass/FMBass.h"
#include "dsp/instruments/miniclone/MiniClone.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"
#include "dsp/instruments/bassline/VintageBassline.h"
#include "dsp/instruments/drum/DrumSynth.h"
#include "dsp/instruments/epiano/ElectricPianoModel.h"
#include "dsp/instruments/fm6/FM6.h"
#include "dsp/instruments/fmsynth/FMSynth.h"
#include "dsp/instruments/organ/TonewheelOrgan.h"
#include "dsp/instruments/physicalmodel/PhysicalModel.h"
#include "dsp/instruments/scratcher/Scratcher.h"
#include "dsp/instruments/sampler/Sampler.h"
#include "dsp/instruments/superanalog/SuperAnalog.h"
#include "dsp/instruments/testsynth/TestSynth.h"
// Parts only a patch makes.
#include "dsp/effects/patch-parts/AudioInput.h"
#include "dsp/effects/patch-parts/AudioRecorder.h"
#include "dsp/effects/patch-parts/BeatCutter.h"
#include "dsp/effects/patch-parts/ChordDisplay.h"
#include "dsp/effects/patch-parts/ConvolutionLeslie.h"
#include "dsp/effects/patch-parts/DJPlatter.h"
#include "dsp/effects/patch-parts/Harmonizer.h"
#include "dsp/effects/patch-parts/Metronome.h"
#include "dsp/effects/patch-parts/Oscilloscope.h"
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiV2.h"
#include "dsp/effects/patch-parts/TuningReference.h"
#include "dsp/effects/patch-parts/VocalCords.h"
// Reverbs and delays.
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/DJDelay.h"
#include "dsp/effects/delays/DynamicDelay.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/FinalDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/delays/PlimsyDelay.h"
#include "dsp/effects/delays/ProDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/reverbs/DattorroReverbSimplified.h"
#include "dsp/effects/reverbs/DJReverb.h"
// Drives, clippers and filters.
#include "dsp/effects/distortion/AmpSimulator.h"
#include "dsp/effects/distortion/Decimator.h"
#include "dsp/effects/distortion/DigitalDistortion.h"
#include "dsp/effects/distortion/DiodeClip.h"
#include "dsp/effects/distortion/Distortion.h"
#include "dsp/effects/distortion/Enhancer.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/distortion/SoftClipper.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "dsp/effects/distortion/TubeDrive.h"
#include "dsp/effects/distortion/Vinyl.h"
#include "dsp/effects/distortion/VinylNoise.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/filters/SaturationFilter.h"
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/filters/VintageFilter.h"
#include "dsp/effects/reverbs/EconomyReverb.h"
#include "dsp/effects/reverbs/ModReverb.h"
#include "dsp/effects/reverbs/NonLinearReverb.h"
#include "dsp/effects/reverbs/SpringReverb.h"
#include "dsp/effects/reverbs/StereoReverb.h"
#include "dsp/effects/reverbs/StereoReverbSimplified.h"
#include "dsp/effects/reverbs/SurroundReverb.h"
// Vocal processors.
#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/effects/vocal/VocalDoubler.h"
#include "dsp/effects/vocal/Vocoder.h"
// Stereo and surround utilities.
#include "dsp/effects/utility/ChannelRouter.h"
#include "dsp/effects/utility/Gain.h"
#include "dsp/effects/utility/StereoPanTrim.h"
#include "dsp/effects/utility/StereoSurroundPan.h"
#include "dsp/effects/utility/StereoWidth.h"
#include "dsp/effects/utility/SurroundDownmix.h"
#include "dsp/effects/utility/SurroundPan.h"
#include "dsp/effects/utility/SurroundTester.h"

namespace {

using namespace Ysk::Z5M;

// Parts take the flanger with its extended feedback range.
vqDSP* createVintageFlangerPart(vqDSP_Parent* parent, vqStreamInfo* info)
{
    // A creator is handed only a parent and a stream record, so a module that needs a fixed extra
    // argument gets it from a function of its own. The true passed here therefore holds for every
    // flanger built through this creator, and a patch has no say in it at construction.
    return new VintageFlanger(parent, info, true);
}

// Parts take the multi-tap delay with its tap delays shown as a percentage of the master time.
vqDSP* createMultiTapDelayPart(vqDSP_Parent* parent, vqStreamInfo* info)
{
    // The object goes out as a plain vqDSP pointer, and nothing here keeps another one. The part
    // slot that ends up holding the module gives it up with release(), not with delete.
    return new MultiTapDelay(parent, info, true);
}

// Parts take the tape delay with its head levels in dB.
vqDSP* createTapeDelayPart(vqDSP_Parent* parent, vqStreamInfo* info)
{
    // The choice is fixed for parts alone; code that constructs a TapeDelay directly still passes
    // its own argument. Changing it here changes the head-level scale of every tape delay made
    // through this creator.
    return new TapeDelay(parent, info, true);
}

// The struct holds no data: it exists for its constructor, and running that constructor is the
// registration. It has no destructor that takes the creators out again, so what is entered here
// stays entered after the constructor returns.
struct Z5PartCreators {
    // Adding a module takes three matching things: its header at the top, a line in this body, and
    // the name that patches will write. Without the line, the factory gets no built-in creator
    // under that name from here, even though the class itself compiles and links.
    Z5PartCreators()
    {
        // The text is the key and the template argument is the class. Nothing ties the two
        // together, so a wrong pairing still compiles and gives a patch the wrong module. The key
        // is matched by what a part element carries in its Type attribute: createPartSlot passes a
        // Type of Compressor to the factory, which is how this line comes into use. Renaming a key
        // cuts off patches written with the old text, while renaming a class leaves them alone.
        Z5ModuleFactory::setBuiltInCreator("Compressor", &createZ5Module<Compressor>);
        // Taking the address of the template for a class makes the compiler generate that creator,
        // and building an object needs the complete class. That is why a module named here needs
        // its header included above and not just a forward declaration.
        Z5ModuleFactory::setBuiltInCreator("Dyn3Compressor", &createZ5Module<Dyn3Compressor>);
        Z5ModuleFactory::setBuiltInCreator("Expander", &createZ5Module<Expander>);
        Z5ModuleFactory::setBuiltInCreator("Gate", &createZ5Module<Gate>);
        // Gate and NoiseGate are two classes under two keys, not two names for one module. Merging
        // the lines would leave patches that use one of the names without their creator.
        Z5ModuleFactory::setBuiltInCreator("NoiseGate", &createZ5Module<NoiseGate>);
        Z5ModuleFactory::setBuiltInCreator("Maximizer", &createZ5Module<Maximizer>);
        Z5ModuleFactory::setBuiltInCreator("SafetyLimiter", &createZ5Module<SafetyLimiter>);
        // DeEsser has its own line further down. The order of the lines carries no meaning,
        // because no key is given twice in this constructor and so no line replaces another.
        Z5ModuleFactory::setBuiltInCreator("DeEsserPro", &createZ5Module<DeEsserPro>);
        Z5ModuleFactory::setBuiltInCreator("Pumper", &createZ5Module<Pumper>);
        Z5ModuleFactory::setBuiltInCreator("TranceGate", &createZ5Module<TranceGate>);
        Z5ModuleFactory::setBuiltInCreator("Transient", &createZ5Module<Transient>);
        Z5ModuleFactory::setBuiltInCreator("DeEsser", &createZ5Module<DeEsser>);
        Z5ModuleFactory::setBuiltInCreator("ParametricEQ", &createZ5Module<ParametricEQ>);
        // The surround equaliser is asked for by its own name. Nothing here picks between it and
        // ParametricEQ from the number of channels, so that choice lies with whoever writes the
        // patch.
        Z5ModuleFactory::setBuiltInCreator("SurroundParametricEQ", &createZ5Module<SurroundParametricEQ>);
        Z5ModuleFactory::setBuiltInCreator("ThreeBandEQ", &createZ5Module<ThreeBandEQ>);
        Z5ModuleFactory::setBuiltInCreator("GraphicEQ", &createZ5Module<GraphicEQ>);
        Z5ModuleFactory::setBuiltInCreator("KillEQ", &createZ5Module<KillEQ>);
        Z5ModuleFactory::setBuiltInCreator("Jexo", &createZ5Module<Jexo>);
        // Reverbs and delays.
        Z5ModuleFactory::setBuiltInCreator("Delay", &createZ5Module<Delay>);
        Z5ModuleFactory::setBuiltInCreator("DattorroReverb", &createZ5Module<DattorroReverb>);
        // The simplified reverb is a class of its own with its full name as the key, not a setting
        // of DattorroReverb. The same goes for StereoReverb and StereoReverbSimplified below, so
        // moving between the two forms means naming another type in the patch.
        Z5ModuleFactory::setBuiltInCreator("DattorroReverbSimplified", &createZ5Module<DattorroReverbSimplified>);
        Z5ModuleFactory::setBuiltInCreator("StereoReverb", &createZ5Module<StereoReverb>);
        Z5ModuleFactory::setBuiltInCreator("StereoReverbSimplified", &createZ5Module<StereoReverbSimplified>);
        Z5ModuleFactory::setBuiltInCreator("SurroundReverb", &createZ5Module<SurroundReverb>);
        Z5ModuleFactory::setBuiltInCreator("DJReverb", &createZ5Module<DJReverb>);
        Z5ModuleFactory::setBuiltInCreator("AlgorithmicReverb", &createZ5Module<AlgorithmicReverb>);
        Z5ModuleFactory::setBuiltInCreator("NonLinearReverb", &createZ5Module<NonLinearReverb>);
        Z5ModuleFactory::setBuiltInCreator("EconomyReverb", &createZ5Module<EconomyReverb>);
        Z5ModuleFactory::setBuiltInCreator("SpringReverb", &createZ5Module<SpringReverb>);
        Z5ModuleFactory::setBuiltInCreator("ModReverb", &createZ5Module<ModReverb>);
        // This key is spelled with er, while DiffusorDelayMKII below is spelled with or. Both
        // follow their class names exactly. Evening out the spelling in the key would break the
        // match with the Type text of patches that already use it.
        Z5ModuleFactory::setBuiltInCreator("DiffuserDelay", &createZ5Module<DiffuserDelay>);
        Z5ModuleFactory::setBuiltInCreator("DJDelay", &createZ5Module<DJDelay>);
        Z5ModuleFactory::setBuiltInCreator("AnimatedReverb", &createZ5Module<AnimatedReverb>);
        Z5ModuleFactory::setBuiltInCreator("DiffusorDelayMKII", &createZ5Module<DiffusorDelayMKII>);
        Z5ModuleFactory::setBuiltInCreator("FinalDelay", &createZ5Module<FinalDelay>);
        Z5ModuleFactory::setBuiltInCreator("DynamicDelay", &createZ5Module<DynamicDelay>);
        // This line goes through the wrapper above instead of the template, which is what brings
        // the head levels in dB. Putting createZ5Module in its place would drop the wrapper's
        // argument without touching the key, so a patch would load as before but not with that
        // argument.
        Z5ModuleFactory::setBuiltInCreator("TapeDelay", &createTapeDelayPart);
        // Of the two multi-tap entries, this one needs the wrapper and MultiTapSurround below
        // takes the template. The percentage display is therefore asked for here and not for the
        // surround delay.
        Z5ModuleFactory::setBuiltInCreator("MultiTapDelay", &createMultiTapDelayPart);
        Z5ModuleFactory::setBuiltInCreator("PlimsyDelay", &createZ5Module<PlimsyDelay>);
        Z5ModuleFactory::setBuiltInCreator("FilterTapDelay", &createZ5Module<FilterTapDelay>);
        Z5ModuleFactory::setBuiltInCreator("MultiTapSurround", &createZ5Module<MultiTapSurround>);
        Z5ModuleFactory::setBuiltInCreator("ProDelay", &createZ5Module<ProDelay>);
        // The modulation effects start here without a heading of their own and run down to
        // DoubleVibrato. They are the modules whose headers come from the modulation directory,
        // which is why VolumeMods and Stutter are among them.
        Z5ModuleFactory::setBuiltInCreator("Chorus", &createZ5Module<Chorus>);
        Z5ModuleFactory::setBuiltInCreator("Ensemble", &createZ5Module<Ensemble>);
        Z5ModuleFactory::setBuiltInCreator("DimensionChorus", &createZ5Module<DimensionChorus>);
        Z5ModuleFactory::setBuiltInCreator("VintageChorus", &createZ5Module<VintageChorus>);
        Z5ModuleFactory::setBuiltInCreator("Flanger", &createZ5Module<Flanger>);
        Z5ModuleFactory::setBuiltInCreator("Phaser", &createZ5Module<Phaser>);
        Z5ModuleFactory::setBuiltInCreator("MultiChorus", &createZ5Module<MultiChorus>);
        // The key does not show that a wrapper is involved. Flanger, a few lines up, is a separate
        // class built by the template, so the argument fixed in createVintageFlangerPart has no
        // effect on it.
        Z5ModuleFactory::setBuiltInCreator("VintageFlanger", &createVintageFlangerPart);
        Z5ModuleFactory::setBuiltInCreator("VintagePhaser", &createZ5Module<VintagePhaser>);
        Z5ModuleFactory::setBuiltInCreator("VintageTremolo", &createZ5Module<VintageTremolo>);
        Z5ModuleFactory::setBuiltInCreator("VolumeMods", &createZ5Module<VolumeMods>);
        Z5ModuleFactory::setBuiltInCreator("JunoChorus", &createZ5Module<JunoChorus>);
        Z5ModuleFactory::setBuiltInCreator("RotarySpeaker", &createZ5Module<RotarySpeaker>);
        Z5ModuleFactory::setBuiltInCreator("Stutter", &createZ5Module<Stutter>);
        Z5ModuleFactory::setBuiltInCreator("DoubleVibrato", &createZ5Module<DoubleVibrato>);
        // Pitch and frequency shifters.
        Z5ModuleFactory::setBuiltInCreator("FrequencyShifter", &createZ5Module<FrequencyShifter>);
        Z5ModuleFactory::setBuiltInCreator("PitchShift", &createZ5Module<PitchShift>);
        // Two letters separate this key from PitchShift on the line before. The classes are
        // different, so a slip in a patch's Type text builds the other effect instead of failing.
        Z5ModuleFactory::setBuiltInCreator("PitchShifter", &createZ5Module<PitchShifter>);
        Z5ModuleFactory::setBuiltInCreator("GrainCloud", &createZ5Module<GrainCloud>);
        Z5ModuleFactory::setBuiltInCreator("HalfSpeed", &createZ5Module<HalfSpeed>);
        // Vocal pitch processors.
        Z5ModuleFactory::setBuiltInCreator("AutoTune", &createZ5Module<AutoTune>);
        Z5ModuleFactory::setBuiltInCreator("VocalHarmonizer", &createZ5Module<VocalHarmonizer>);
        // Drives, clippers and filters (the amp simulator is over-aligned: new takes the aligned form).
        Z5ModuleFactory::setBuiltInCreator("DiodeClip", &createZ5Module<DiodeClip>);
        // From C++17 on, a new expression for a type aligned beyond the default picks the aligned
        // operator new by itself. That is why this module can share the template with the rest and
        // needs no creator of its own.
        Z5ModuleFactory::setBuiltInCreator("AmpSimulator", &createZ5Module<AmpSimulator>);
        Z5ModuleFactory::setBuiltInCreator("Distortion", &createZ5Module<Distortion>);
        Z5ModuleFactory::setBuiltInCreator("Enhancer", &createZ5Module<Enhancer>);
        Z5ModuleFactory::setBuiltInCreator("SoftClipper", &createZ5Module<SoftClipper>);
        Z5ModuleFactory::setBuiltInCreator("TubeDrive", &createZ5Module<TubeDrive>);
        Z5ModuleFactory::setBuiltInCreator("ProfiledDistortion", &createZ5Module<ProfiledDistortion>);
        // ProfiledEQ stands among the drives because its header is in the distortion directory.
        // Its place in this list has no effect on how a patch finds it.
        Z5ModuleFactory::setBuiltInCreator("ProfiledEQ", &createZ5Module<ProfiledEQ>);
        Z5ModuleFactory::setBuiltInCreator("Decimator", &createZ5Module<Decimator>);
        Z5ModuleFactory::setBuiltInCreator("Vinyl", &createZ5Module<Vinyl>);
        Z5ModuleFactory::setBuiltInCreator("TrindleMKII", &createZ5Module<TrindleMKII>);
        Z5ModuleFactory::setBuiltInCreator("VinylNoise", &createZ5Module<VinylNoise>);
        Z5ModuleFactory::setBuiltInCreator("DigitalDistortion", &createZ5Module<DigitalDistortion>);
        Z5ModuleFactory::setBuiltInCreator("HighpassFilter", &createZ5Module<HighpassFilter>);
        Z5ModuleFactory::setBuiltInCreator("FuzzWah", &createZ5Module<FuzzWah>);
        Z5ModuleFactory::setBuiltInCreator("SaturationFilter", &createZ5Module<SaturationFilter>);
        Z5ModuleFactory::setBuiltInCreator("VintageFilter", &createZ5Module<VintageFilter>);
        Z5ModuleFactory::setBuiltInCreator("Spectral", &createZ5Module<Spectral>);
        // Parts only a patch makes.
        Z5ModuleFactory::setBuiltInCreator("TuningReference", &createZ5Module<TuningReference>);
        Z5ModuleFactory::setBuiltInCreator("ConvolutionLeslie", &createZ5Module<ConvolutionLeslie>);
        Z5ModuleFactory::setBuiltInCreator("BeatCutter", &createZ5Module<BeatCutter>);
        Z5ModuleFactory::setBuiltInCreator("DJPlatter", &createZ5Module<DJPlatter>);
        Z5ModuleFactory::setBuiltInCreator("Metronome", &createZ5Module<Metronome>);
        Z5ModuleFactory::setBuiltInCreator("ChordDisplay", &createZ5Module<ChordDisplay>);
        // The V2 is part of the key, and this is the one step sequencer entered here. A Type of
        // StepSequencer, without the ending, matches no line in this constructor.
        Z5ModuleFactory::setBuiltInCreator("StepSequencerV2", &createZ5Module<StepSequencerV2>);
        Z5ModuleFactory::setBuiltInCreator("Harmonizer", &createZ5Module<Harmonizer>);
        Z5ModuleFactory::setBuiltInCreator("VocalCords", &createZ5Module<VocalCords>);
        Z5ModuleFactory::setBuiltInCreator("SynthMulti", &createZ5Module<SynthMulti>);
        // Both classes are registered, so a patch that names SynthMulti keeps getting that class
        // and is not moved over to this one. Pointing the shorter key at SynthMultiV2 would change
        // what those patches load.
        Z5ModuleFactory::setBuiltInCreator("SynthMultiV2", &createZ5Module<SynthMultiV2>);
        Z5ModuleFactory::setBuiltInCreator("Oscilloscope", &createZ5Module<Oscilloscope>);
        Z5ModuleFactory::setBuiltInCreator("AudioInput", &createZ5Module<AudioInput>);
        Z5ModuleFactory::setBuiltInCreator("AudioRecorder", &createZ5Module<AudioRecorder>);
        // Instruments.
        Z5ModuleFactory::setBuiltInCreator("DaxSynthDemo", &createZ5Module<Z5DaxSynthDemo>);
        // The class sits in an inner namespace that the using directive for Ysk::Z5M does not
        // open, so it is written qualified, and the namespace does not enter the key. The line
        // above shows key and class differing outright: DaxSynthDemo makes a Z5DaxSynthDemo.
        Z5ModuleFactory::setBuiltInCreator("GranularSynth", &createZ5Module<Granular::GranularSynth>);
        Z5ModuleFactory::setBuiltInCreator("VintageBassline", &createZ5Module<VintageBassline>);
        Z5ModuleFactory::setBuiltInCreator("DrumSynth", &createZ5Module<DrumSynth>);
        Z5ModuleFactory::setBuiltInCreator("ElectricPianoModel", &createZ5Module<ElectricPianoModel>);
        Z5ModuleFactory::setBuiltInCreator("AnaloguePoly", &createZ5Module<AnaloguePoly>);
        Z5ModuleFactory::setBuiltInCreator("J106", &createZ5Module<J106>);
        Z5ModuleFactory::setBuiltInCreator("OBSynth", &createZ5Module<OBSynth>);
        // Namespace and class share one name, so FM6 alone would mean the namespace here. The
        // template argument has to be written FM6::FM6, while the key stays plain FM6.
        Z5ModuleFactory::setBuiltInCreator("FM6", &createZ5Module<FM6::FM6>);
        Z5ModuleFactory::setBuiltInCreator("FMBass", &createZ5Module<FMBass>);
        // The key is written in capitals like the namespace, while the class is Sh101. The key is
        // the text that patches hold, so it must not be altered to follow the class.
        Z5ModuleFactory::setBuiltInCreator("SH101", &createZ5Module<SH101::Sh101>);
        Z5ModuleFactory::setBuiltInCreator("MiniClone", &createZ5Module<MiniClone>);
        Z5ModuleFactory::setBuiltInCreator("FMSynth", &createZ5Module<FMSynth>);
        Z5ModuleFactory::setBuiltInCreator("ModernAnalogV2", &createZ5Module<ModernAnalogV2>);
        Z5ModuleFactory::setBuiltInCreator("PhysicalModel", &createZ5Module<PhysicalModel>);
        Z5ModuleFactory::setBuiltInCreator("Scratcher", &createZ5Module<Scratcher>);
        Z5ModuleFactory::setBuiltInCreator("Sampler", &createZ5Module<Sampler>);
        Z5ModuleFactory::setBuiltInCreator("SuperAnalog", &createZ5Module<SuperAnalog>);
        Z5ModuleFactory::setBuiltInCreator("TestSynth", &createZ5Module<TestSynth>);
        Z5ModuleFactory::setBuiltInCreator("TonewheelOrgan", &createZ5Module<TonewheelOrgan>);
        // Vocal processors.
        Z5ModuleFactory::setBuiltInCreator("VocalDoubler", &createZ5Module<VocalDoubler>);
        Z5ModuleFactory::setBuiltInCreator("TalkBox", &createZ5Module<TalkBox>);
        Z5ModuleFactory::setBuiltInCreator("Vocoder", &createZ5Module<Vocoder>);
        // Stereo and surround utilities.
        Z5ModuleFactory::setBuiltInCreator("StereoWidth", &createZ5Module<StereoWidth>);
        Z5ModuleFactory::setBuiltInCreator("StereoPanTrim", &createZ5Module<StereoPanTrim>);
        Z5ModuleFactory::setBuiltInCreator("Gain", &createZ5Module<Gain>);
        Z5ModuleFactory::setBuiltInCreator("ChannelRouter", &createZ5Module<ChannelRouter>);
        Z5ModuleFactory::setBuiltInCreator("SurroundPan", &createZ5Module<SurroundPan>);
        // SurroundPan, StereoSurroundPan and StereoPanTrim are three classes with overlapping
        // names, each entered with its own creator. A shortened or reordered name is a different
        // key, not another way to reach the same module.
        Z5ModuleFactory::setBuiltInCreator("StereoSurroundPan", &createZ5Module<StereoSurroundPan>);
        Z5ModuleFactory::setBuiltInCreator("SurroundDownmix", &createZ5Module<SurroundDownmix>);
        Z5ModuleFactory::setBuiltInCreator("SurroundTester", &createZ5Module<SurroundTester>);
    }
};

// Constructing this object is what fills the factory. No code refers to it, and the unnamed
// namespace hides it from other source files, so a linker that picks archive members by need would
// leave out this object file and every registration with it; hence the archive is taken whole. The
// order in which static objects of different source files are constructed is not fixed in general,
// so no other static initialiser should count on finding the creators already there.
const Z5PartCreators registration;

} // namespace

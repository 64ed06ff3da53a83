#pragma once
#include <string>
#include <vector>

namespace corv {

// Reads a MIDI file and makes sure the synthesiser can actually play it: it exists, can be
// read, is a MIDI file that FluidSynth can read without losing its way, loads, and is not over
// within the first block of sound (a tune that ends as soon as it starts would be restarted
// without end). On success `data` holds the whole file.
// Both music players use this, so the silent one fails exactly when the audible one would.
bool LoadMidiFile(const std::string& path, std::vector<unsigned char>& data, std::string& error);

// FluidSynth writes its own complaints to standard error; the game reports failures itself.
void QuietFluidSynthLog();

}  // namespace corv

#pragma once

#include <QString>

namespace kobu {

// Plays short bundled sounds. One process-wide player, which tests replace
// with a recording fake.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // assetPath is relative to the bundled assets, e.g. "audio/x.wav".
    // Throws std::runtime_error when the sound cannot be played.
    virtual void play(const QString& assetPath) = 0;
    virtual void stop() = 0;
};

SoundPlayer& soundPlayer();
// Installs a player (not owned); nullptr goes back to the system player.
void setSoundPlayer(SoundPlayer* player);

} // namespace kobu

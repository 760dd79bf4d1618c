#include "platform/sound_player.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace kobu {

namespace {

class SystemSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& assetPath) override
    {
        const QString resource = QStringLiteral(":/") + assetPath;
        if (!QFile::exists(resource))
            throw std::runtime_error(("Missing sound asset: " + assetPath).toStdString());
        // Created on first use: the audio device is opened only when a sound plays.
        if (!m_effect)
            m_effect = std::make_unique<QSoundEffect>();
        const QUrl source(QStringLiteral("qrc") + resource);
        if (m_effect->source() != source)
            m_effect->setSource(source);
        if (m_effect->status() == QSoundEffect::Error)
            throw std::runtime_error(("Could not load sound: " + assetPath).toStdString());
        m_effect->play();
    }

    void stop() override
    {
        if (m_effect)
            m_effect->stop();
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

SoundPlayer* g_installed = nullptr;

} // namespace

SoundPlayer& soundPlayer()
{
    if (g_installed)
        return *g_installed;
    // Never destroyed: the audio device may be gone at process exit.
    static auto* system = new SystemSoundPlayer;
    return *system;
}

void setSoundPlayer(SoundPlayer* player)
{
    g_installed = player;
}

} // namespace kobu

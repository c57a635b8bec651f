/*
 * Plays wave clips on a worker thread started by the first play() call. play() and the destructor
 * hand the thread a path or a quit request under mutex_ and raise generation_; run() takes the
 * latest path, load() turns it into samples or a beep, and playClip() writes them in short chunks,
 * checking generation_ between chunks so that a newer request cuts the current sound.
 */
#include "platform/AlsaSoundPlayer.h"

#include <alsa/asoundlib.h>

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstdio>

namespace {
// The library's own complaints (no card in a PC without sound, say) would
// fill the program's error stream; the player reports once by itself.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

AlsaSoundPlayer::AlsaSoundPlayer() = default;

AlsaSoundPlayer::~AlsaSoundPlayer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Raising the generation stops a clip still playing at its next chunk, so join() does not
        // wait for the whole sound.
        ++generation_;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The thread, and with it the sound library, comes with the first sound.
void AlsaSoundPlayer::play(const QString& wavePath) {
    {
        std::lock_guard lock(mutex_);
        // A path the thread has not yet taken is replaced, so of several quick requests only the
        // last plays.
        pending_ = wavePath;
        hasPending_ = true;
        ++generation_;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
}

AlsaSoundPlayer::Clip AlsaSoundPlayer::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return beep();
    const QByteArray data = file.readAll();
    // A RIFF/WAVE header is required; the chunks after it are walked from byte 12, each an id, a
    // little-endian size and a body.
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE") return beep();
    Clip clip;
    bool haveFormat = false;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const QByteArray id = data.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // A chunk running past the file's end stops the walk, except a data chunk, which is played
        // as far as the file goes.
        if (body + qsizetype(size) > data.size() && id != "data") break;
        if (id == "fmt " && size >= 16) {
            const auto* f = data.constData() + body;
            const quint16 format = qFromLittleEndian<quint16>(f);
            clip.channels = qFromLittleEndian<quint16>(f + 2);
            clip.rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            // Only plain PCM (format 1) at 16 bits, mono or stereo, is played; any other format
            // gives the beep.
            if (format != 1 || bits != 16 || clip.channels == 0 || clip.channels > 2) return beep();
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            clip.samples = data.mid(body, std::min<qsizetype>(size, data.size() - body));
            return clip;
        }
        // A chunk body of odd size is followed by one pad byte.
        pos = body + size + (size & 1);
    }
    return beep();
}

AlsaSoundPlayer::Clip AlsaSoundPlayer::beep() {
    Clip clip;
    // At the default 22050 Hz this is 3307 samples, 0.15 s of an 880 Hz tone, faded in and out
    // over 200 samples at each end.
    const int count = static_cast<int>(clip.rate * 0.15);
    clip.samples.resize(count * 2);
    auto* out = reinterpret_cast<qint16*>(clip.samples.data());
    for (int i = 0; i < count; ++i) {
        const double fade = std::min(1.0, std::min(i, count - i) / 200.0);
        out[i] = static_cast<qint16>(9000 * fade * std::sin(2 * M_PI * 880 * i / clip.rate));
    }
    return clip;
}

void AlsaSoundPlayer::run() {
    // This is the first sound library call, so libasound is loaded here on the player's thread.
    snd_lib_error_set_handler(quietAlsa);
    for (;;) {
        QString path;
        unsigned generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || hasPending_; });
            if (quit_) return;
            path = pending_;
            hasPending_ = false;
            generation = generation_;
        }
        playClip(load(path), generation);
    }
}

bool AlsaSoundPlayer::playClip(const Clip& clip, unsigned generation) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        noDevice_ = true;
        if (!reportedNoDevice_) {
            std::fprintf(stderr, "tavolen: no sound device, sounds are off\n");
            reportedNoDevice_ = true;
        }
        return false;
    }
    noDevice_ = false;
    bool ok = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                 clip.channels, clip.rate, 1, 100000) >= 0;
    const auto* samples = reinterpret_cast<const qint16*>(clip.samples.constData());
    // Frames count per channel: four bytes make one stereo frame or two mono ones.
    const snd_pcm_uframes_t frames = clip.samples.size() / 2 / clip.channels;
    const snd_pcm_uframes_t chunk = clip.rate / 20;  // 50 ms, so a new sound cuts in quickly
    for (snd_pcm_uframes_t done = 0; ok && done < frames;) {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) break;
        }
        const snd_pcm_uframes_t n = std::min(chunk, frames - done);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples + done * clip.channels, n);
        // An error from the write is passed to snd_pcm_recover; only one it cannot recover from
        // ends the clip.
        if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
        if (written < 0)
            ok = false;
        else
            done += static_cast<snd_pcm_uframes_t>(written);
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return ok;
}

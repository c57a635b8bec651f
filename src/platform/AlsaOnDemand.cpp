// libasound, loaded by the first sound rather than at every start-up (see OnDemandLibrary.h):
// a board that has played nothing yet does not map it. Without the library every sound fails
// to open its device, as on a PC without a sound card.
#include <alsa/asoundlib.h>

#include <cerrno>

#include "platform/OnDemandLibrary.h"

ON_DEMAND_LIBRARY("libasound.so.2")

namespace {

bool loaded() { return library().loaded(); }

}  // namespace

#define LIBASOUND(name) ON_DEMAND(library(), name)

extern "C" {

int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
    return loaded() ? LIBASOUND(snd_lib_error_set_handler)(handler) : -ENOENT;
}

int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
    return loaded() ? LIBASOUND(snd_pcm_open)(pcm, name, stream, mode) : -ENOENT;
}

// Only reached with a device that snd_pcm_open gave, so with the library loaded.
int snd_pcm_set_params(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                       unsigned int channels, unsigned int rate, int resample,
                       unsigned int latency) {
    return LIBASOUND(snd_pcm_set_params)(pcm, format, access, channels, rate, resample, latency);
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
    return LIBASOUND(snd_pcm_writei)(pcm, buffer, size);
}

int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent) {
    return LIBASOUND(snd_pcm_recover)(pcm, err, silent);
}

int snd_pcm_drop(snd_pcm_t* pcm) { return LIBASOUND(snd_pcm_drop)(pcm); }

int snd_pcm_close(snd_pcm_t* pcm) { return LIBASOUND(snd_pcm_close)(pcm); }

}  // extern "C"

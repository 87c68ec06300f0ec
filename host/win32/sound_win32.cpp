// The sound ring over DirectSound: one looping secondary buffer of
// AUDIO_BUFFER_BYTES in 44100 Hz 16-bit stereo, played on the default
// device at normal cooperative level. Made on the main thread; afterwards
// the audio thread alone locks, fills and asks it for its position.

// windows.h first: the other Windows headers build on its types.
#include <windows.h>

#include <dsound.h>
#include <mmsystem.h>

#include "host/audio_out.h"
#include "host/platform.h"
#include "host/win32/win32_window.h"

constexpr DWORD SOUND_DESC_SIZE = 40;  // DSBUFFERDESC
constexpr DWORD SOUND_BUFFER_FLAGS = 0x18180;
constexpr WORD SOUND_BITS = 16;

static_assert(sizeof(DSBUFFERDESC) == SOUND_DESC_SIZE, "the buffer description is 40 bytes");
static_assert(SOUND_BUFFER_FLAGS ==
                  (DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2),
              "buffer flags");

static IDirectSound* device;
static IDirectSoundBuffer* buffer;

int32_t platform_sound_create() {
    if (!device) {
        if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) {
            device = nullptr;
            return 0;
        }
        if (FAILED(device->SetCooperativeLevel(win32_window(), DSSCL_NORMAL))) return 0;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = AUDIO_CHANNELS;
    format.nSamplesPerSec = AUDIO_SAMPLE_RATE;
    format.nAvgBytesPerSec = AUDIO_SAMPLE_RATE * AUDIO_FRAME_BYTES;
    format.nBlockAlign = AUDIO_FRAME_BYTES;
    format.wBitsPerSample = SOUND_BITS;
    format.cbSize = 0;
    DSBUFFERDESC description = {};
    description.dwSize = SOUND_DESC_SIZE;
    description.dwFlags = SOUND_BUFFER_FLAGS;
    description.dwBufferBytes = AUDIO_BUFFER_BYTES;
    description.lpwfxFormat = &format;
    description.guid3DAlgorithm = GUID_NULL;
    if (device->CreateSoundBuffer(&description, &buffer, nullptr) < 0) {
        buffer = nullptr;
        return 0;
    }
    buffer->SetVolume(DSBVOLUME_MAX);
    return 1;
}

void platform_sound_play() { buffer->Play(0, 0, DSBPLAY_LOOPING); }

int32_t platform_sound_position(uint32_t* position) {
    DWORD play = 0;
    DWORD write = 0;
    if (FAILED(buffer->GetCurrentPosition(&play, &write))) return 0;
    *position = play;
    return 1;
}

int32_t platform_sound_lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    void* second = nullptr;
    DWORD second_bytes = 0;
    DWORD first_bytes = 0;
    if (FAILED(buffer->Lock(offset, bytes, region, &first_bytes, &second, &second_bytes, 0))) return 0;
    // The host never asks across the ring's end, so there is no second
    // part; should there be one, it is handed back untouched.
    if (second) {
        buffer->Unlock(*region, 0, second, 0);
        return 0;
    }
    *region_bytes = first_bytes;
    return 1;
}

void platform_sound_unlock(void* region, uint32_t region_bytes) { buffer->Unlock(region, region_bytes, nullptr, 0); }

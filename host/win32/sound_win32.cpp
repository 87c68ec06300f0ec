// The sound ring over DirectSound: one looping secondary buffer of
// AUDIO_BUFFER_BYTES in 44100 Hz 16-bit stereo, played on the default
// device at normal cooperative level. Made on the main thread; afterwards
// the audio thread alone locks, fills and asks it for its position.
// windows.h first: the others build on its types.
#include <windows.h>

#include <dsound.h>
#include <mmsystem.h>

#include <cstdio>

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

int32_t platform_sound_create(void* user, char* why, uint32_t why_size) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    if (!win32->device) {
        HRESULT result = DirectSoundCreate(nullptr, &win32->device, nullptr);
        if (FAILED(result)) {
            win32->device = nullptr;
            std::snprintf(why, why_size, "no playback device (DirectSound error 0x%08lX)",
                          static_cast<unsigned long>(result));
            return 0;
        }
        result = win32->device->SetCooperativeLevel(win32->window, DSSCL_NORMAL);
        if (FAILED(result)) {
            std::snprintf(why, why_size, "the playback device refused the window (DirectSound error 0x%08lX)",
                          static_cast<unsigned long>(result));
            return 0;
        }
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = AUDIO_CHANNELS;
    format.nSamplesPerSec = SOUND_SAMPLE_RATE;
    format.nAvgBytesPerSec = SOUND_SAMPLE_RATE * AUDIO_FRAME_BYTES;
    format.nBlockAlign = AUDIO_FRAME_BYTES;
    format.wBitsPerSample = SOUND_BITS;
    format.cbSize = 0;
    DSBUFFERDESC description = {};
    description.dwSize = SOUND_DESC_SIZE;
    description.dwFlags = SOUND_BUFFER_FLAGS;
    description.dwBufferBytes = AUDIO_BUFFER_BYTES;
    description.lpwfxFormat = &format;
    description.guid3DAlgorithm = GUID_NULL;
    HRESULT result = win32->device->CreateSoundBuffer(&description, &win32->buffer, nullptr);
    if (result < 0) {
        win32->buffer = nullptr;
        std::snprintf(why, why_size, "the playback device has no 44100 Hz stereo buffer (DirectSound error 0x%08lX)",
                      static_cast<unsigned long>(result));
        return 0;
    }
    win32->buffer->SetVolume(DSBVOLUME_MAX);
    return 1;
}

void platform_sound_play(void* user) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    win32->buffer->Play(0, 0, DSBPLAY_LOOPING);
}

int32_t platform_sound_position(void* user, uint32_t* position) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    DWORD play = 0;
    DWORD write = 0;
    if (FAILED(win32->buffer->GetCurrentPosition(&play, &write))) return 0;
    *position = play;
    return 1;
}

int32_t platform_sound_lock(void* user, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    void* second = nullptr;
    DWORD second_bytes = 0;
    DWORD first_bytes = 0;
    if (FAILED(win32->buffer->Lock(offset, bytes, region, &first_bytes, &second, &second_bytes, 0))) return 0;
    // The host never asks across the ring's end, so there is no second
    // part; should there be one, it is handed back untouched.
    if (second) {
        win32->buffer->Unlock(*region, 0, second, 0);
        return 0;
    }
    *region_bytes = first_bytes;
    return 1;
}

void platform_sound_unlock(void* user, void* region, uint32_t region_bytes) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    win32->buffer->Unlock(region, region_bytes, nullptr, 0);
}

// The sound input over WASAPI in shared mode: the endpoint is opened,
// read and closed on a thread of its own, which waits on the audio
// engine's event and hands every packet, in the engine's mix format, to
// the shared converter (host/capture_convert.h) on its way into the capture
// ring. Shared mode takes the device as the system mixes it for everyone,
// so another program recording at the same time is no reason to fail; the
// mix format is whatever the user set for the device, hence the converter.
//
// All of the device's COM objects live on that thread (made, used and
// released there), so no interface crosses an apartment. Opening waits for
// the thread's answer; closing sets its stop event and joins it, so that
// once capture_close returns nothing more reaches the ring.
// windows.h first: the others build on its types.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

// The property keys are defined here, in this file alone.
#include <initguid.h>

#include <functiondiscoverykeys_devpkey.h>

#include <cstdio>
#include <cstring>

#include "host/capture_convert.h"
#include "host/platform.h"
#include "host/win32/win32_window.h"

// The engine's buffer: how long the capture thread may be held up (a
// loaded machine) before the engine loses samples. Latency does not grow
// with it: a packet is there at each period's end.
constexpr REFERENCE_TIME CAPTURE_BUFFER_HNS = 10000000;  // 1 s in 100 ns units
// A packet comes every period, about 10 ms; this wait only keeps an
// endpoint that stopped signalling from holding the thread for ever.
constexpr DWORD CAPTURE_WAIT_MS = 500;
// A started endpoint in shared mode hands on a packet every period, marked
// silent when there is nothing to hear; one that hands on none for this
// long has gone, whether or not the system said so (Wine's PulseAudio
// driver, whose stream the server dropped, says nothing).
constexpr ULONGLONG CAPTURE_QUIET_MS = 3000;
constexpr HRESULT CAPTURE_NOT_FOUND = static_cast<HRESULT>(0x80070490);  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
constexpr WORD CAPTURE_FORMAT_PCM = 1;
constexpr WORD CAPTURE_FORMAT_FLOAT = 3;
constexpr WORD CAPTURE_FORMAT_EXTENSIBLE = 0xFFFE;

// The reason for `result` in a user's words, after what was being done.
static void capture_reason(HRESULT result, const char* doing, char* why, uint32_t why_size) {
    const char* words = nullptr;
    if (result == AUDCLNT_E_DEVICE_IN_USE) words = "it is in use by a program that holds it alone";
    if (result == AUDCLNT_E_DEVICE_INVALIDATED) words = "it was unplugged or disabled";
    if (result == AUDCLNT_E_SERVICE_NOT_RUNNING) words = "the Windows audio service is not running";
    if (result == E_ACCESSDENIED) words = "Windows does not let programs use it (Settings, Privacy, Microphone)";
    if (result == CAPTURE_NOT_FOUND) words = "there is no sound input";
    if (words != nullptr) {
        std::snprintf(why, why_size, "%s", words);
    } else {
        std::snprintf(why, why_size, "%s failed (error 0x%08lX)", doing, static_cast<unsigned long>(result));
    }
}

// The endpoint's friendly name, as the sound settings show it, in UTF-8.
// Returns 1, or 0 when it has none that fits.
static int32_t endpoint_name(IMMDevice* device, char* out, uint32_t size) {
    IPropertyStore* store = nullptr;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &store))) return 0;
    PROPVARIANT value;
    PropVariantInit(&value);
    int32_t ok = 0;
    if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR &&
        value.pwszVal != nullptr) {
        ok = WideCharToMultiByte(CP_UTF8, 0, value.pwszVal, -1, out, static_cast<int>(size), nullptr, nullptr) > 0;
    }
    PropVariantClear(&value);
    store->Release();
    if (!ok && size > 0) out[0] = 0;
    return ok;
}

// COM for the calling thread, in the free-threaded apartment unless the
// thread chose another already (which serves as well). Returns 1 when the
// caller is to undo it with CoUninitialize.
static int32_t com_enter() {
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return result == S_OK || result == S_FALSE;
}

static IMMDeviceEnumerator* enumerator_make(HRESULT* result) {
    IMMDeviceEnumerator* enumerator = nullptr;
    *result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                               reinterpret_cast<void**>(&enumerator));
    return SUCCEEDED(*result) ? enumerator : nullptr;
}

// The active capture endpoint whose friendly name is `name`, or, when
// `index` is not negative, the index-th one (its name into `name_out`).
static IMMDevice* endpoint_find(IMMDeviceEnumerator* enumerator, const char* name, int32_t index, char* name_out,
                                uint32_t name_size) {
    IMMDeviceCollection* all = nullptr;
    if (FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &all))) return nullptr;
    UINT count = 0;
    all->GetCount(&count);
    IMMDevice* found = nullptr;
    for (UINT i = 0; i < count && found == nullptr; ++i) {
        if (index >= 0 && i != static_cast<UINT>(index)) continue;
        IMMDevice* device = nullptr;
        if (FAILED(all->Item(i, &device))) continue;
        char each[PATH_CAPACITY];
        if (endpoint_name(device, each, sizeof each) && (index >= 0 || !std::strcmp(each, name))) {
            found = device;
            std::snprintf(name_out, name_size, "%s", each);
        } else {
            device->Release();
        }
    }
    all->Release();
    return found;
}

int32_t platform_capture_name(void*, int32_t index, char* out, uint32_t size) {
    int32_t entered = com_enter();
    HRESULT result = S_OK;
    IMMDeviceEnumerator* enumerator = enumerator_make(&result);
    int32_t ok = 0;
    if (enumerator != nullptr) {
        IMMDevice* device = endpoint_find(enumerator, nullptr, index, out, size);
        ok = device != nullptr;
        if (device != nullptr) device->Release();
        enumerator->Release();
    }
    if (entered) CoUninitialize();
    return ok;
}

// The mix format's sample type, or -1 for one the converter does not read.
static int32_t mix_format_of(const WAVEFORMATEX* mix) {
    WORD tag = mix->wFormatTag;
    if (tag == CAPTURE_FORMAT_EXTENSIBLE && mix->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const WAVEFORMATEXTENSIBLE* wide = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix);
        // The subtypes are the old format tags in the first field of a
        // common GUID, whose other fields this compares.
        GUID base = wide->SubFormat;
        base.Data1 = 0;
        static const GUID common = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        tag =
            IsEqualGUID(base, common) && wide->SubFormat.Data1 <= 0xFFFF ? static_cast<WORD>(wide->SubFormat.Data1) : 0;
    }
    if (tag == CAPTURE_FORMAT_PCM && mix->wBitsPerSample == 16) return HOST_CAPTURE_INT16;
    if (tag == CAPTURE_FORMAT_FLOAT && mix->wBitsPerSample == 32) return HOST_CAPTURE_FLOAT32;
    return -1;
}

// The device's objects, the capture thread's alone.
struct CaptureDevice {
    IMMDevice* device;
    IAudioClient* client;
    IAudioCaptureClient* capture;
    HANDLE event;
};

static void device_release(CaptureDevice* d) {
    if (d->capture != nullptr) d->capture->Release();
    if (d->client != nullptr) d->client->Release();
    if (d->device != nullptr) d->device->Release();
    if (d->event != nullptr) CloseHandle(d->event);
    *d = {};
}

// Opens and starts the endpoint `c->name` (empty: the default), its name
// into c->opened_name. Returns 1, or 0 with the reason in c->why.
static int32_t device_open(Win32Capture* c, CaptureDevice* d) {
    HRESULT result = S_OK;
    IMMDeviceEnumerator* enumerator = enumerator_make(&result);
    if (enumerator == nullptr) {
        capture_reason(result, "reaching the sound devices", c->why, sizeof c->why);
        return 0;
    }
    if (c->name[0] == 0) {
        result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &d->device);
        if (SUCCEEDED(result) && !endpoint_name(d->device, c->opened_name, sizeof c->opened_name))
            std::snprintf(c->opened_name, sizeof c->opened_name, "the default input");
    } else {
        d->device = endpoint_find(enumerator, c->name, -1, c->opened_name, sizeof c->opened_name);
        result = d->device != nullptr ? S_OK : CAPTURE_NOT_FOUND;
    }
    enumerator->Release();
    if (d->device == nullptr || FAILED(result)) {
        d->device = nullptr;
        if (c->name[0] != 0) {
            std::snprintf(c->why, sizeof c->why, "there is no input of that name (velmora --list-inputs lists them)");
        } else {
            capture_reason(result, "finding the default input", c->why, sizeof c->why);
        }
        return 0;
    }
    result = d->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&d->client));
    if (FAILED(result)) {
        d->client = nullptr;
        capture_reason(result, "opening it", c->why, sizeof c->why);
        return 0;
    }
    WAVEFORMATEX* mix = nullptr;
    result = d->client->GetMixFormat(&mix);
    if (FAILED(result)) {
        capture_reason(result, "asking its format", c->why, sizeof c->why);
        return 0;
    }
    int32_t format = mix_format_of(mix);
    if (format < 0 || !host_capture_convert_begin(&c->convert, format, mix->nChannels, mix->nSamplesPerSec)) {
        std::snprintf(c->why, sizeof c->why,
                      "it records %u-bit samples (format %u), %u channels at %lu Hz, which "
                      "Velmora does not read",
                      mix->wBitsPerSample, mix->wFormatTag, mix->nChannels,
                      static_cast<unsigned long>(mix->nSamplesPerSec));
        CoTaskMemFree(mix);
        return 0;
    }
    result = d->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, CAPTURE_BUFFER_HNS, 0,
                                   mix, nullptr);
    CoTaskMemFree(mix);
    if (FAILED(result)) {
        capture_reason(result, "opening it", c->why, sizeof c->why);
        return 0;
    }
    d->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (d->event == nullptr || FAILED(result = d->client->SetEventHandle(d->event))) {
        capture_reason(d->event == nullptr ? E_OUTOFMEMORY : result, "setting up its event", c->why, sizeof c->why);
        return 0;
    }
    result = d->client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&d->capture));
    if (FAILED(result)) {
        d->capture = nullptr;
        capture_reason(result, "opening it", c->why, sizeof c->why);
        return 0;
    }
    result = d->client->Start();
    if (FAILED(result)) {
        capture_reason(result, "starting it", c->why, sizeof c->why);
        return 0;
    }
    return 1;
}

// Every packet waiting, into the ring. Returns S_OK, or the failure that
// ends the take (the device unplugged).
static HRESULT device_drain(Win32Capture* c, CaptureDevice* d) {
    for (;;) {
        UINT32 packet = 0;
        HRESULT result = d->capture->GetNextPacketSize(&packet);
        if (FAILED(result)) return result;
        if (packet == 0) return S_OK;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        result = d->capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(result)) return result;
        if (result == AUDCLNT_S_BUFFER_EMPTY) return S_OK;
        // The engine marks a gap in what it recorded (its buffer ran over,
        // this thread held up a second): samples lost before the ring, which
        // cannot count them, so the gaps are counted and told at the close.
        if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) && c->packets > 0) {
            c->gaps.fetch_add(1, std::memory_order_relaxed);
        }
        ++c->packets;
        const void* samples = (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : data;
        host_capture_convert_put(&c->convert, samples, static_cast<int32_t>(frames), c->ring);
        result = d->capture->ReleaseBuffer(frames);
        if (FAILED(result)) return result;
    }
}

static DWORD WINAPI capture_run(void* context) {
    Win32Capture* c = static_cast<Win32Capture*>(context);
    int32_t entered = com_enter();
    CaptureDevice d = {};
    c->open_ok = device_open(c, &d);
    SetEvent(c->opened);  // the answer, with what it wrote before, is the opener's now
    if (c->open_ok) {
        HANDLE waits[2] = {c->stop, d.event};
        ULONGLONG heard = GetTickCount64();
        for (;;) {
            DWORD woke = WaitForMultipleObjects(2, waits, FALSE, CAPTURE_WAIT_MS);
            if (woke == WAIT_OBJECT_0) break;
            int64_t before = c->packets;
            HRESULT result = device_drain(c, &d);
            ULONGLONG now = GetTickCount64();
            int32_t quiet = 0;
            if (c->packets != before) {
                heard = now;
            } else if (SUCCEEDED(result) && now - heard >= CAPTURE_QUIET_MS) {
                quiet = 1;
            }
            if (FAILED(result) || quiet) {
                char why[WIN32_CAPTURE_WHY];
                if (quiet) {
                    std::snprintf(why, sizeof why, "it has delivered nothing for %u s (unplugged, or stopped)",
                                  static_cast<unsigned>(CAPTURE_QUIET_MS / 1000));
                } else {
                    capture_reason(result, "reading it", why, sizeof why);
                }
                std::snprintf(c->failure, sizeof c->failure, "\"%s\": %s", c->opened_name, why);
                c->failed.store(1, std::memory_order_release);
                // Nothing more comes; the thread waits to be stopped.
                WaitForSingleObject(c->stop, INFINITE);
                break;
            }
        }
        d.client->Stop();
    }
    device_release(&d);
    if (entered) CoUninitialize();
    return 0;
}

static void capture_handles_close(Win32Capture* c) {
    if (c->thread != nullptr) CloseHandle(c->thread);
    if (c->stop != nullptr) CloseHandle(c->stop);
    if (c->opened != nullptr) CloseHandle(c->opened);
    c->thread = c->stop = c->opened = nullptr;
}

int32_t platform_capture_open(void* user, const char* name, LiveRing* ring, char* why, uint32_t why_size) {
    Win32Capture* c = &static_cast<Win32Platform*>(user)->capture;
    if (c->thread != nullptr) {
        std::snprintf(why, why_size, "it is open already");
        return 0;
    }
    std::snprintf(c->name, sizeof c->name, "%s", name != nullptr ? name : "");
    c->ring = ring;
    c->why[0] = 0;
    c->failure[0] = 0;
    c->opened_name[0] = 0;
    c->packets = 0;
    c->gaps.store(0, std::memory_order_relaxed);
    c->failed.store(0, std::memory_order_relaxed);
    c->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    c->opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (c->stop != nullptr && c->opened != nullptr) c->thread = CreateThread(nullptr, 0, capture_run, c, 0, nullptr);
    if (c->thread == nullptr) {
        std::snprintf(why, why_size, "no thread for it (error %lu)", static_cast<unsigned long>(GetLastError()));
        capture_handles_close(c);
        return 0;
    }
    WaitForSingleObject(c->opened, INFINITE);
    if (!c->open_ok) {
        WaitForSingleObject(c->thread, INFINITE);
        std::snprintf(why, why_size, "%s", c->why);
        capture_handles_close(c);
        return 0;
    }
    // What the conversion starts from, for whoever wonders about the take.
    std::fprintf(stderr, "velmora: %s records %s, %d channel%s at %lu Hz\n", c->opened_name,
                 c->convert.format == HOST_CAPTURE_FLOAT32 ? "32-bit floats" : "16-bit samples", c->convert.channels,
                 c->convert.channels == 1 ? "" : "s", static_cast<unsigned long>(c->convert.rate));
    return 1;
}

int32_t platform_capture_alive(void* user, char* why, uint32_t why_size) {
    Win32Capture* c = &static_cast<Win32Platform*>(user)->capture;
    if (c->thread == nullptr || !c->failed.load(std::memory_order_acquire)) return 1;
    std::snprintf(why, why_size, "%s", c->failure);
    return 0;
}

void platform_capture_close(void* user) {
    Win32Capture* c = &static_cast<Win32Platform*>(user)->capture;
    if (c->thread == nullptr) return;
    SetEvent(c->stop);
    WaitForSingleObject(c->thread, INFINITE);
    uint32_t gaps = c->gaps.load(std::memory_order_relaxed);
    if (gaps > 0)
        std::fprintf(stderr, "velmora: the input \"%s\" lost samples in %u gaps before they reached the viewer\n",
                     c->opened_name, gaps);
    capture_handles_close(c);
    c->ring = nullptr;
}

/* A sound card for the Windows end-to-end test: an ALSA playback device
 * that takes only 44100 Hz 16-bit stereo and writes every frame it is given
 * to a file, consuming them at the pace of a real card.
 *
 * ALSA's own null device would also do, but it takes any format (Wine then
 * mixes at 48000 Hz in floating point, resampling the sound) and swallows
 * frames as fast as they come. With this one Wine's DirectSound mixes at
 * the program's own format, so the file holds exactly what the program
 * wrote, and its ring is played in real time.
 *
 * Built by host/win32/e2e.sh and loaded through a private ~/.asoundrc:
 *   pcm_type.velcap { lib "/path/libasound_module_pcm_velcap.so" }
 *   pcm.!default { type velcap file "/path/out.raw" }
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define CAPTURE_RATE 44100
#define CAPTURE_CHANNELS 2
#define CAPTURE_FRAME_BYTES 4

struct capture {
    snd_pcm_ioplug_t io;
    FILE *out;
    int pipe_fds[2];        /* the write end is the always-ready poll descriptor */
    int running;
    double started;         /* clock at which `played` frames were due */
    snd_pcm_uframes_t played;   /* frames the card has consumed since prepare */
    snd_pcm_uframes_t written;  /* frames handed to the card since prepare */
};

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int capture_start(snd_pcm_ioplug_t *io) {
    struct capture *c = io->private_data;
    c->running = 1;
    c->started = now();
    return 0;
}

static int capture_stop(snd_pcm_ioplug_t *io) {
    struct capture *c = io->private_data;
    c->running = 0;
    return 0;
}

static int capture_prepare(snd_pcm_ioplug_t *io) {
    struct capture *c = io->private_data;
    c->running = 0;
    c->played = 0;
    c->written = 0;
    return 0;
}

/* Frames go out at CAPTURE_RATE while there are any; a writer that falls
 * behind stalls the card rather than making it run ahead. */
static snd_pcm_sframes_t capture_pointer(snd_pcm_ioplug_t *io) {
    struct capture *c = io->private_data;
    if (c->running) {
        double t = now();
        snd_pcm_uframes_t due = c->played + (snd_pcm_uframes_t)((t - c->started) * CAPTURE_RATE);
        snd_pcm_uframes_t limit = c->written;
        if (limit > c->played + io->buffer_size - 1) limit = c->played + io->buffer_size - 1;
        if (due > limit) due = limit;
        c->started += (double)(due - c->played) / CAPTURE_RATE;
        if (due == limit) c->started = t;
        c->played = due;
    }
    return (snd_pcm_sframes_t)(c->played % io->buffer_size);
}

static snd_pcm_sframes_t capture_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                          snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    struct capture *c = io->private_data;
    const char *frames = (const char *)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
    if (fwrite(frames, CAPTURE_FRAME_BYTES, size, c->out) != size) return -EIO;
    fflush(c->out);
    c->written += size;
    return (snd_pcm_sframes_t)size;
}

static int capture_close(snd_pcm_ioplug_t *io) {
    struct capture *c = io->private_data;
    fclose(c->out);
    close(c->pipe_fds[0]);
    close(c->pipe_fds[1]);
    free(c);
    return 0;
}

static const snd_pcm_ioplug_callback_t capture_callbacks = {
    .start = capture_start,
    .stop = capture_stop,
    .pointer = capture_pointer,
    .transfer = capture_transfer,
    .close = capture_close,
    .prepare = capture_prepare,
};

SND_PCM_PLUGIN_DEFINE_FUNC(velcap) {
    const char *path = NULL;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &path) >= 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    (void)root;
    if (!path) {
        SNDERR("velcap needs a file");
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

    struct capture *c = calloc(1, sizeof *c);
    if (!c) return -ENOMEM;
    c->out = fopen(path, "ab");
    if (!c->out || pipe(c->pipe_fds) != 0) {
        if (c->out) fclose(c->out);
        free(c);
        return -EIO;
    }
    c->io.version = SND_PCM_IOPLUG_VERSION;
    c->io.name = "velmora capture";
    c->io.callback = &capture_callbacks;
    c->io.private_data = c;
    c->io.poll_fd = c->pipe_fds[1];
    c->io.poll_events = POLLOUT;
    c->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
    if (err < 0) {
        fclose(c->out);
        close(c->pipe_fds[0]);
        close(c->pipe_fds[1]);
        free(c);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    static const unsigned int channels[] = {CAPTURE_CHANNELS};
    static const unsigned int rates[] = {CAPTURE_RATE};
    if ((err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, channels)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_RATE, 1, rates)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 4 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) {
        snd_pcm_ioplug_delete(&c->io);
        return err;
    }
    *pcmp = c->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(velcap);

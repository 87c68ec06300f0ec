#include "host/audio_out.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fake/platform_fake.h"

static FakePlatform fake_platform;  // the test host's record, this file's

// A two-channel sound whose every sample differs, and the value the mixer
// makes of sample i: divided by 8, truncated toward zero.
struct Tone {
    std::vector<int16_t> samples;
    SoundData sound;
    SoundMixer mixer;

    explicit Tone(int32_t count) : samples(count), sound(), mixer() {
        for (int32_t i = 0; i < count; i++) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
        sound.data = samples.data();
        sound.size = count * 2;
        sound.stereo = 1;
        mixer_init(&mixer, nullptr);
        mixer_play(&mixer, &sound, 0, 0);
    }
    int16_t mixed(int32_t i) const { return static_cast<int16_t>(samples[i] / MIXER_DIVISOR); }
};

static int16_t ring_value(uint32_t byte_offset) {
    int16_t v;
    std::memcpy(&v, fake_platform.ring + byte_offset, 2);
    return v;
}

class HostAudioTest : public testing::Test {
protected:
    void SetUp() override {
        fake_platform_reset(&fake_platform);
        std::memset(&host_audio, 0, sizeof host_audio);
    }
};

TEST_F(HostAudioTest, InitFillsTheRingWithSilenceAndPlays) {
    std::memset(fake_platform.ring, 0xAA, sizeof fake_platform.ring);
    ASSERT_EQ(host_audio_init(), 1);
    EXPECT_EQ(fake_platform.playing, 1);
    ASSERT_EQ(fake_platform.lock_count, 1);
    EXPECT_EQ(fake_platform.locks[0].offset, 0u);
    EXPECT_EQ(fake_platform.locks[0].bytes, AUDIO_BUFFER_BYTES);
    std::vector<uint8_t> zero(AUDIO_BUFFER_BYTES, 0);
    EXPECT_EQ(std::memcmp(fake_platform.ring, zero.data(), AUDIO_BUFFER_BYTES), 0);

    fake_platform_reset(&fake_platform);
    fake_platform.lock_fails = 1;
    EXPECT_EQ(host_audio_init(), 0);
    EXPECT_EQ(fake_platform.playing, 0);
}

TEST_F(HostAudioTest, WriteAcrossTheEndOfTheRingWraps) {
    Tone tone(20000);
    // First pass: 28000 bytes played since the start, written from 0.
    fake_platform.play_pos = 28000;
    host_audio_step(&tone.mixer);
    ASSERT_EQ(fake_platform.lock_count, 1);
    EXPECT_EQ(fake_platform.locks[0].offset, 0u);
    EXPECT_EQ(fake_platform.locks[0].bytes, 28000u);
    EXPECT_EQ(host_audio.write_pos, 28000u);
    EXPECT_EQ(tone.mixer.slots[0].position, 28000);

    // Second pass: the player wrapped to 1540, so 1764 bytes are due; 224 go
    // at the end of the ring and 1540 at its start.
    fake_platform.lock_count = 0;
    fake_platform.play_pos = 1540;
    host_audio_step(&tone.mixer);
    ASSERT_EQ(fake_platform.lock_count, 2);
    EXPECT_EQ(fake_platform.locks[0].offset, 28000u);
    EXPECT_EQ(fake_platform.locks[0].bytes, 224u);
    EXPECT_EQ(fake_platform.locks[1].offset, 0u);
    EXPECT_EQ(fake_platform.locks[1].bytes, 1540u);
    EXPECT_EQ(host_audio.write_pos, 1540u);
    EXPECT_EQ(tone.mixer.slots[0].position, 28000 + 1764);

    // The ring holds the sound's next samples in order across the seam.
    int32_t bad = 0;
    for (uint32_t b = 0; b < 224; b += 2) bad += ring_value(28000 + b) != tone.mixed((28000 + b) / 2);
    for (uint32_t b = 0; b < 1540; b += 2) bad += ring_value(b) != tone.mixed((28224 + b) / 2);
    EXPECT_EQ(bad, 0);
}

TEST_F(HostAudioTest, UnreadablePositionWritesNothing) {
    Tone tone(4000);
    fake_platform.play_pos = 1764;
    fake_platform.position_fails = 1;
    host_audio_step(&tone.mixer);
    EXPECT_EQ(fake_platform.lock_count, 0);
    EXPECT_EQ(host_audio.write_pos, 0u);
    EXPECT_EQ(tone.mixer.slots[0].position, 0);
    // The next readable position gets everything played meanwhile.
    fake_platform.position_fails = 0;
    host_audio_step(&tone.mixer);
    EXPECT_EQ(host_audio.write_pos, 1764u);
    EXPECT_EQ(tone.mixer.slots[0].position, 1764);
}

TEST_F(HostAudioTest, IdleMixerWritesSilence) {
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    std::memset(fake_platform.ring, 0x55, sizeof fake_platform.ring);
    std::memset(host_audio.mix, 0x77, sizeof host_audio.mix);
    fake_platform.play_pos = 1764;
    host_audio_step(&mixer);
    EXPECT_EQ(host_audio.write_pos, 1764u);
    std::vector<uint8_t> zero(1764, 0);
    EXPECT_EQ(std::memcmp(fake_platform.ring, zero.data(), 1764), 0);
    EXPECT_EQ(fake_platform.ring[1764], 0x55);  // nothing beyond the played part
}

TEST_F(HostAudioTest, PlayerAtTheWritePositionMeansNothingDue) {
    Tone tone(4000);
    host_audio.write_pos = 5000;
    fake_platform.play_pos = 5000;
    host_audio_step(&tone.mixer);
    EXPECT_EQ(fake_platform.lock_count, 0);
    EXPECT_EQ(host_audio.write_pos, 5000u);
    // Just behind the writer: all but those bytes of the ring is due.
    fake_platform.play_pos = 4996;
    host_audio_step(&tone.mixer);
    EXPECT_EQ(host_audio.write_pos, 4996u);
    EXPECT_EQ(tone.mixer.slots[0].position, 8000);  // the whole sound, then freed
    EXPECT_EQ(mixer_is_active(&tone.mixer), 0);
}

TEST_F(HostAudioTest, RaggedPositionWritesWholeFramesOnly) {
    Tone tone(4000);
    fake_platform.play_pos = 1766;
    host_audio_step(&tone.mixer);
    EXPECT_EQ(host_audio.write_pos, 1764u);
    EXPECT_EQ(tone.mixer.slots[0].position, 1764);
    EXPECT_EQ(ring_value(1762), tone.mixed(881));
}

TEST_F(HostAudioTest, FailedLockEndsTheWrite) {
    std::memset(host_audio.mix, 1, sizeof host_audio.mix);
    host_audio.write_pos = 28000;
    fake_platform.lock_fails = 1;
    host_audio_write(1764);
    EXPECT_EQ(host_audio.write_pos, 28000u);
    fake_platform.lock_fails = 0;
    host_audio_write(224);  // exactly to the end: the position wraps to 0
    EXPECT_EQ(host_audio.write_pos, 0u);
    EXPECT_EQ(fake_platform.lock_count, 1);
}

// Without a device the viewer still starts: one line and one note say so,
// and the silent ring plays on the platform's clock, so that a playing
// sound moves through the mixer at the rate it would be heard.
TEST_F(HostAudioTest, WithoutADeviceTheSilentRingKeepsTheClock) {
    fake_platform.no_device = 1;
    fake_platform.time_ms = 5000;
    testing::internal::CaptureStderr();
    ASSERT_EQ(host_audio_init(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "velmora: no sound output: the fake has no device; the viewer runs without sound, and Play moves the "
              "cursor silently\n");
    EXPECT_EQ(fake_platform.told, 1);
    EXPECT_STREQ(fake_platform.told_title, "Velmora: no sound");
    EXPECT_EQ(fake_platform.told_wait, 0);  // the window comes up beside the note
    EXPECT_EQ(fake_platform.playing, 0);    // the fake's ring is not used
    EXPECT_EQ(host_silent.playing, 1);

    Tone tone(200000);
    // (elapsed ms, play position in bytes): 44.1 frames of 4 bytes per ms,
    // around the 160 ms ring.
    const struct {
        uint32_t ms;
        uint32_t position;
        int32_t mixed;  // bytes the slot has advanced in all
    } steps[] = {
        {0, 0, 0},
        {10, 1764, 1764},
        {25, 4408, 4408},  // 1102.5 frames: whole frames only
        {160, 0, 28224},   // once round the ring
    };
    for (const auto& s : steps) {
        fake_platform.time_ms = 5000 + s.ms;
        uint32_t position = 99;
        ASSERT_EQ(host_platform.sound_position(host_platform.user, &position), 1);
        EXPECT_EQ(position, s.position) << s.ms;
        host_audio_step(&tone.mixer);
        EXPECT_EQ(tone.mixer.slots[0].position, s.mixed) << s.ms;
    }
    // The audio thread's pace, 10 ms a pass: a second of sound a second.
    for (uint32_t ms = 170; ms <= 1160; ms += 10) {
        fake_platform.time_ms = 5000 + ms;
        host_audio_step(&tone.mixer);
    }
    EXPECT_EQ(tone.mixer.slots[0].position, 28224 + 176400);
}

// A backend that brings only the required hooks gets working defaults.
TEST(HostPlatform, OptionalHooksGetDefaults) {
    fake_platform_reset(&fake_platform);
    Platform bare = host_platform;
    bare.full_path = nullptr;
    bare.tell_user = nullptr;
    bare.post_quit = nullptr;
    bare.finish_drop = nullptr;
    bare.resize_target = nullptr;
    bare.open_file_dialog = nullptr;
    bare.sound_unlock = nullptr;  // half a sound group is none
    host_platform_install(&bare, host_platform.user);
    char out[8];
    EXPECT_EQ(host_platform.full_path(host_platform.user, "a.wav", out, sizeof out), 5u);
    EXPECT_STREQ(out, "a.wav");
    EXPECT_EQ(host_platform.full_path(host_platform.user, "longer.wav", out, sizeof out), 0u);
    host_platform.tell_user(host_platform.user, "title", "text", 1);
    host_platform.post_quit(host_platform.user);
    host_platform.finish_drop(host_platform.user, 7);
    EXPECT_EQ(fake_platform.quit_posted + fake_platform.drops_finished + fake_platform.told, 0);
    EXPECT_EQ(host_platform.resize_target(host_platform.user), 1);
    char path[PLATFORM_PATH_SIZE];
    EXPECT_EQ(host_platform.open_file_dialog(host_platform.user, path, 1), 0);
    EXPECT_EQ(fake_platform.dialog_calls, 0);
    host_platform.set_title(host_platform.user, "no window to name");
    EXPECT_EQ(host_platform.sound_create, host_silent_create);
    EXPECT_EQ(host_platform.sound_lock, host_silent_lock);
}

#include "host/audio_out.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/fake/platform_fake.h"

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
        fake_platform_reset();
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

    fake_platform_reset();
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

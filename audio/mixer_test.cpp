/*
 * Exercises the mixer through its public calls, then looks straight into the slots to see what
 * each call left behind. Sounds are small sample vectors wrapped without copying, started with
 * mixer_play and pulled out block by block with mixer_mix, so the expected output can be worked
 * out by hand: a sample of 800 comes out as 100 after the division by 8. Everything runs on one
 * thread, which is why the tests may read and set slot fields without taking the spin flag. The
 * vectors and sounds have to stay alive as long as a slot points at them.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A sound over `samples`, which must outlive it.
SoundData make_sound(std::vector<int16_t>& samples, int32_t stereo) {
    SoundData s{};
    s.data = samples.data();
    // Size counts bytes, not samples: four samples give 8.
    s.size = static_cast<int32_t>(samples.size() * sizeof(int16_t));
    s.stereo = stereo;
    return s;
}

std::vector<int16_t> mix(SoundMixer* mixer, int32_t bytes) {
    // The filler is neither silence nor an expected result, so a value the mixer failed to
    // overwrite makes the comparison fail. Callers pass a multiple of 4, or the check on the
    // return value fails.
    std::vector<int16_t> out(bytes / 2, 0x5555);
    EXPECT_EQ(mixer_mix(mixer, out.data(), bytes), 1);
    return out;
}

TEST(Mixer, InitClearsEverythingAndKeepsThePool) {
    SoundMixer mixer;
    // Starts from garbage, so a field that mixer_init left unset would not pass for zero.
    std::memset(&mixer, 0xAB, sizeof mixer);
    MemoryPool pool{};
    mixer_init(&mixer, &pool);
    EXPECT_EQ(mixer.pool, &pool);
    EXPECT_EQ(mixer.divisor, MIXER_DIVISOR);
    EXPECT_EQ(mixer.lock, 0);
    for (const MixerSlot& slot : mixer.slots) {
        EXPECT_EQ(slot.position, 0);
        EXPECT_EQ(slot.loop, 0);
        EXPECT_EQ(slot.sound, nullptr);
    }
    EXPECT_EQ(mixer_is_active(&mixer), 0);
}

TEST(Mixer, BlockSizesThatAreNotWholeFramesAreRefused) {
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    std::vector<int16_t> samples = {800, -800, 1600, -1600};
    SoundData sound = make_sound(samples, 1);
    mixer_play(&mixer, &sound, 0, 0);

    int16_t out[4] = {1, 2, 3, 4};
    // 6 bytes are a frame and a half; -4 does divide by 4, so it is the sign test alone that
    // refuses it.
    for (int32_t bytes : {6, 2, 1, -4}) {
        EXPECT_EQ(mixer_mix(&mixer, out, bytes), 0) << bytes;
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[3], 4);
    }
    // Zero bytes is a whole number of frames, so the call succeeds while clearing and mixing
    // nothing.
    EXPECT_EQ(mixer_mix(&mixer, out, 0), 1);
    EXPECT_EQ(out[0], 1);
    // Neither kind of call moved the sound on.
    EXPECT_EQ(mixer.slots[0].position, 0);
    EXPECT_EQ(mixer.slots[0].sound, &sound);
}

// One sound in one slot, one block.
struct MixCase {
    const char* name;
    std::vector<int16_t> samples;
    int32_t stereo;
    int32_t loop;
    // Byte offset as handed to mixer_play, before rounding or clamping.
    int32_t start;
    int32_t bytes;
    std::vector<int16_t> expected;
    int32_t position;  // afterwards
    bool playing;      // afterwards
};

TEST(Mixer, OneSoundOneBlock) {
    // Positions are in bytes of the sound, not of the output. In the last case three mono samples
    // make 6 bytes: starting at 2, the block takes 1600 and 2400, wraps at 6, takes 800 and 1600,
    // and stops at 4. A non-looping start at 40 has nothing left to play, so the slot is freed
    // with 40 still in it.
    const MixCase cases[] = {
        {"stereo ends inside the block",
         {800, -800, 1600, -1600},
         1,
         0,
         0,
         16,
         {100, -100, 200, -200, 0, 0, 0, 0},
         8,
         false},
        {"stereo loops", {800, -800, 1600, -1600}, 1, 1, 0, 16, {100, -100, 200, -200, 100, -100, 200, -200}, 0, true},
        {"mono goes to both channels", {800, 1600}, 0, 0, 0, 16, {100, 100, 200, 200, 0, 0, 0, 0}, 4, false},
        {"mono loops", {800, 1600}, 0, 1, 0, 16, {100, 100, 200, 200, 100, 100, 200, 200}, 0, true},
        {"division truncates toward zero", {-7, -9, 7, 9}, 1, 0, 0, 8, {0, -1, 0, 1}, 8, false},
        {"full scale", {-32768, 32767}, 1, 0, 0, 4, {-4096, 4095}, 4, false},
        {"block shorter than the sound", {800, -800, 1600, -1600}, 1, 0, 0, 4, {100, -100}, 4, true},
        {"start inside the sound", {800, -800, 1600, -1600}, 1, 0, 4, 8, {200, -200, 0, 0}, 8, false},
        {"odd start rounds down", {800, -800, 1600, -1600}, 1, 0, 5, 8, {200, -200, 0, 0}, 8, false},
        {"negative start plays from 0", {800, -800}, 1, 0, -6, 8, {100, -100, 0, 0}, 4, false},
        {"start past the end plays nothing", {800, -800}, 1, 0, 40, 8, {0, 0, 0, 0}, 40, false},
        {"looping start past the end wraps", {800, -800}, 1, 1, 40, 8, {100, -100, 100, -100}, 0, true},
        {"mono loop wraps mid block",
         {800, 1600, 2400},
         0,
         1,
         2,
         16,
         {200, 200, 300, 300, 100, 100, 200, 200},
         4,
         true},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the case is const and make_sound needs a vector it can take a mutable
        // pointer from.
        std::vector<int16_t> samples = c.samples;
        SoundData sound = make_sound(samples, c.stereo);
        SoundMixer mixer;
        mixer_init(&mixer, nullptr);
        // Later checks look at slot 0, so the case is abandoned if the sound landed elsewhere.
        ASSERT_EQ(mixer_play(&mixer, &sound, c.loop, c.start), 0);
        EXPECT_EQ(mix(&mixer, c.bytes), c.expected);
        EXPECT_EQ(mixer.slots[0].position, c.position);
        EXPECT_EQ(mixer.slots[0].sound != nullptr, c.playing);
        EXPECT_EQ(mixer_is_active(&mixer), c.playing ? 1 : 0);
    }
}

TEST(Mixer, ASoundCarriesOnAcrossBlocksAndThenFallsSilent) {
    std::vector<int16_t> samples = {800, -800, 1600, -1600, 2400, -2400};
    SoundData sound = make_sound(samples, 1);
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    mixer_play(&mixer, &sound, 0, 0);
    EXPECT_EQ(mix(&mixer, 8), (std::vector<int16_t>{100, -100, 200, -200}));
    EXPECT_EQ(mixer.slots[0].position, 8);
    // Only 4 of the 12 bytes are left: one frame is mixed, and the rest of the block stays at the
    // zeros written before mixing.
    EXPECT_EQ(mix(&mixer, 8), (std::vector<int16_t>{300, -300, 0, 0}));
    EXPECT_EQ(mixer.slots[0].sound, nullptr);
    EXPECT_EQ(mixer.slots[0].position, 12);
    EXPECT_EQ(mix(&mixer, 8), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(mixer.slots[0].position, 12);  // a free slot keeps where it ended
}

TEST(Mixer, SlotsAddUpWithoutWrapping) {
    std::vector<int16_t> low = {-32768, -32768};
    std::vector<int16_t> high = {32767, 32767};
    SoundData low_sound = make_sound(low, 1);
    SoundData high_sound = make_sound(high, 1);

    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        EXPECT_EQ(mixer_play(&mixer, &low_sound, 0, 0), i);
    }
    EXPECT_EQ(mixer_is_active(&mixer), MIXER_SLOTS);
    // -32768 / 8 is -4096, and eight of those reach exactly the lowest 16-bit value.
    EXPECT_EQ(mix(&mixer, 4), (std::vector<int16_t>{-32768, -32768}));

    mixer_init(&mixer, nullptr);
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        mixer_play(&mixer, &high_sound, 0, 0);
    }
    // 32767 / 8 truncates to 4095, so the sum is 32760, just under the upper limit.
    EXPECT_EQ(mix(&mixer, 4), (std::vector<int16_t>{8 * 4095, 8 * 4095}));

    // Two different sounds of different lengths.
    std::vector<int16_t> a = {800, 800, 800, 800};
    std::vector<int16_t> b = {-80, 1600};
    SoundData sa = make_sound(a, 1);
    SoundData sb = make_sound(b, 0);
    mixer_init(&mixer, nullptr);
    mixer_play(&mixer, &sa, 0, 0);
    mixer_play(&mixer, &sb, 0, 0);
    // First frame: 800 / 8 + -80 / 8 = 90. Second: 100 + 200 = 300. The mono sound feeds both
    // channels, so its two samples last as long as the four stereo ones, and the third frame is
    // silent.
    EXPECT_EQ(mix(&mixer, 12), (std::vector<int16_t>{90, 90, 300, 300, 0, 0}));
}

TEST(Mixer, ASizeWithAnOddByteNeverReadsHalfASample) {
    // Two whole samples and a byte; ASan would catch a read of the third.
    std::vector<int16_t> samples = {800, -800};
    SoundData sound = make_sound(samples, 1);
    sound.size = 5;
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    mixer_play(&mixer, &sound, 1, 0);
    // Size 5 is treated as 4, so the loop wraps after two samples and goes round three times in
    // six values.
    EXPECT_EQ(mix(&mixer, 12), (std::vector<int16_t>{100, -100, 100, -100, 100, -100}));

    // A sound without whole samples frees its slot, looping or not.
    sound.size = 1;
    mixer_init(&mixer, nullptr);
    mixer_play(&mixer, &sound, 1, 0);
    EXPECT_EQ(mix(&mixer, 4), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(mixer_is_active(&mixer), 0);
}

TEST(Mixer, PlayChoosesTheSlot) {
    std::vector<int16_t> samples(100, 8);
    SoundData sound = make_sound(samples, 1);  // 200 bytes
    // Same samples at a different address, so the slot that was taken over can be told from the
    // rest.
    SoundData other = make_sound(samples, 1);

    struct Case {
        const char* name;
        int32_t loop[MIXER_SLOTS];
        int32_t position[MIXER_SLOTS];
        int32_t expected;
    };
    // Bytes left are 200 minus the position. In the first case slot 5 has 10 left; in the second,
    // slots 1 and 3 both have 20 and the lower index stays chosen; in the third, slot 5 has 160
    // against 180 in slot 3, while the looping slots with 2 left don't count.
    const Case cases[] = {
        {"closest to its end", {0, 0, 0, 0, 0, 0, 0, 0}, {10, 20, 150, 30, 40, 190, 50, 60}, 5},
        {"earliest of equals", {0, 0, 0, 0, 0, 0, 0, 0}, {10, 180, 20, 180, 30, 40, 50, 60}, 1},
        {"looping slots are passed over", {1, 1, 1, 0, 1, 0, 1, 1}, {198, 198, 198, 20, 198, 40, 198, 198}, 5},
        {"every slot loops", {1, 1, 1, 1, 1, 1, 1, 1}, {10, 20, 30, 40, 50, 60, 70, 80}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMixer mixer;
        mixer_init(&mixer, nullptr);
        for (int32_t i = 0; i < MIXER_SLOTS; i++) {
            mixer.slots[i] = MixerSlot{c.position[i], c.loop[i], &sound};
        }
        // Snapshot for checking that the other slots are untouched; with an expected -1 no index
        // matches, so all eight are compared.
        SoundMixer before = mixer;
        EXPECT_EQ(mixer_play(&mixer, &other, 0, 6), c.expected);
        for (int32_t i = 0; i < MIXER_SLOTS; i++) {
            const MixerSlot& got = mixer.slots[i];
            if (i == c.expected) {
                EXPECT_EQ(got.sound, &other);
                EXPECT_EQ(got.position, 6);
                EXPECT_EQ(got.loop, 0);
            } else {
                EXPECT_EQ(got.sound, before.slots[i].sound) << i;
                EXPECT_EQ(got.position, before.slots[i].position) << i;
                EXPECT_EQ(got.loop, before.slots[i].loop) << i;
            }
        }
        // The flag must be released even when no slot was found, or the next call that takes it
        // would spin forever.
        EXPECT_EQ(mixer.lock, 0);
    }

    // A free slot wins over everything, however far along the others are.
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        mixer.slots[i] = MixerSlot{198, 0, &sound};
    }
    mixer.slots[6].sound = nullptr;
    EXPECT_EQ(mixer_play(&mixer, &other, 1, 0), 6);
    // The other seven slots don't loop and could be taken over, so the -1 here comes from the null
    // sound alone.
    EXPECT_EQ(mixer_play(&mixer, nullptr, 0, 0), -1);
}

TEST(Mixer, StopAllEmptiesEverySlot) {
    std::vector<int16_t> samples = {800, -800, 1600, -1600};
    SoundData sound = make_sound(samples, 1);
    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    mixer_play(&mixer, &sound, 1, 0);
    mixer_play(&mixer, &sound, 0, 2);
    // Moves the slots to 4 and 6 with both still playing, so the zero positions below can only
    // come from mixer_stop_all.
    mix(&mixer, 4);
    mixer_stop_all(&mixer);
    EXPECT_EQ(mixer_is_active(&mixer), 0);
    for (const MixerSlot& slot : mixer.slots) {
        EXPECT_EQ(slot.sound, nullptr);
        EXPECT_EQ(slot.position, 0);
    }
    EXPECT_EQ(mixer.lock, 0);
    EXPECT_EQ(mix(&mixer, 8), (std::vector<int16_t>{0, 0, 0, 0}));
}

}  // namespace

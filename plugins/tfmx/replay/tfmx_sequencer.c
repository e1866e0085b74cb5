/* The sequencer of our TFMX routine: the trackstep table with its command steps, and the
   patterns the eight tracks play, with their notes and commands. It also notices the end of
   the song: the end step wraps to the start, a Stop step, an endless jump back to a step
   already played, or no track left that could ever advance. */
#include "tfmx_state.h"

/* EntriesPerPass bounds the pattern entries of all tracks in one sequencer pass together: a
   broken song cannot make a tick take longer than a real song's. */
enum { Advance = 1, EndlessCount = 0x8000, MostRestarts = 4, EntriesPerPass = 64 };

static uint16_t first_step, last_step, current_step;
static uint8_t muted; /* bit n: track n's notes are not played (the song header's flags) */
static uint16_t speed, speed_count, step_loop, entries_left;
static uint8_t halted;
static uint8_t started; /* bit n: the last step change started a pattern on track n */
static uint8_t visited[MaxSteps / 8];

static int was_visited(uint16_t step) {
    return step < MaxSteps && (visited[step >> 3] & (1u << (step & 7))) != 0;
}

static void stop_voice(int voice) {
    voices[voice].running = 0;
    voices[voice].trigger = 0;
    channel_dma_off(voice);
}

static void start_pattern(struct track* t, uint8_t pattern, int8_t transpose) {
    const uint32_t at = pattern_offset(pattern);
    t->active = at != 0;
    t->start = t->pos = at;
    t->wait = 0;
    t->loop = UNLOCKED;
    t->stuck = 0;
    t->transpose = transpose;
}

static void load_tracks(uint32_t at) {
    int i;
    started = 0;
    for (i = 0; i < Tracks; ++i) {
        struct track* t = &tracks[i];
        const uint8_t code = mdat_byte(at + 2 * i), value = mdat_byte(at + 2 * i + 1);
        if (code < 0x80) {
            start_pattern(t, code, (int8_t)value);
            started |= (uint8_t)(1u << i);
        } else if (code < 0x90) {
            t->transpose = (int8_t)value;
        } else {
            if (code == 0xFE) stop_voice(value & voice_mask());
            t->active = 0;
        }
    }
}

static uint16_t after(uint16_t step) {
    if (step == last_step) {
        end_song();
        return first_step;
    }
    return (uint16_t)(step + 1);
}

static void halt(void) {
    int i;
    end_song();
    halted = 1;
    for (i = 0; i < Tracks; ++i) tracks[i].active = 0;
}

/* Makes step the current one, following command steps. */
static void load_step(uint16_t step) {
    int n;
    for (n = 0; n < StepCommandsInRow; ++n) {
        uint32_t at;
        uint16_t target, count;
        if (step >= song.steps) break;
        visited[step >> 3] |= (uint8_t)(1u << (step & 7));
        at = song.steps_base + 16 * (uint32_t)step;
        if (mdat_word(at) != 0xEFFE) {
            current_step = step;
            load_tracks(at);
            return;
        }
        switch (mdat_word(at + 2)) {
        case 0: /* Stop */
            halt();
            return;
        case 1: /* Loop */
            target = mdat_word(at + 4);
            count = mdat_word(at + 6);
            if (count == 0 || count >= EndlessCount) {
                if (was_visited(target) || target > last_step || target < first_step) end_song();
                step = target;
            } else if (step_loop == UNLOCKED) {
                step_loop = (uint16_t)(count - 1);
                step = target;
            } else if (step_loop == 0) {
                step_loop = UNLOCKED;
                step = after(step);
            } else {
                --step_loop;
                step = target;
            }
            break;
        case 2: { /* Speed, and a CIA tempo */
            const uint16_t bpm = mdat_word(at + 6) & 0x81FF;
            speed = mdat_word(at + 4);
            if (bpm != 0 && bpm < 0x200) tempo_bpm = bpm < 32 ? 125 : bpm;
            step = after(step);
            break;
        }
        case 3: { /* seven voices: a tempo of 125 * 100 / (100 + x) */
            int8_t x = (int8_t)mdat_byte(at + 7);
            if (x < -32) x = -32;
            tempo_bpm = (uint16_t)(12500 / (100 + x));
            step = after(step);
            break;
        }
        case 4: /* Fade */
            fade_start(mdat_byte(at + 5), mdat_byte(at + 7));
            step = after(step);
            break;
        default:
            step = after(step);
            break;
        }
    }
    halt();
}

void sequencer_start(uint16_t start, uint16_t end, uint16_t tempo) {
    uint32_t i;
    first_step = start;
    last_step = end;
    speed_count = 0;
    step_loop = UNLOCKED;
    halted = 0;
    muted = 0;
    for (i = 0; i < Tracks; ++i)
        if (mdat_word(0x1C0 + 2 * i) != 0) muted |= (uint8_t)(1u << i);
    for (i = 0; i < sizeof visited; ++i) visited[i] = 0;
    if (tempo >= 16) {
        tempo_bpm = tempo > 0x1FF ? 0x1FF : tempo;
        speed = 0;
    } else {
        tempo_bpm = 125;
        speed = tempo;
    }
    load_step(start);
}

static void jump(struct track* t, uint32_t pattern_start, uint16_t entry) {
    const uint32_t at = pattern_start + 4 * (uint32_t)entry;
    t->start = pattern_start;
    t->pos = at;
    if (pattern_start == 0 || at >= song.mdat_length) t->active = 0;
}

/* One row of a track's pattern; Advance when it ends the step. A muted track keeps its time
   and its commands, but its notes are not played. */
static int run_track(int track) {
    struct track* t = &tracks[track];
    const int mute = (muted >> track) & 1, mask = voice_mask();
    int n;
    if (!t->active) return 0;
    if (t->wait != 0) {
        --t->wait;
        return 0;
    }
    for (n = 0; n < EntriesPerRow && t->active && entries_left != 0; ++n, --entries_left) {
        const uint8_t* p = song.mdat + t->pos;
        uint8_t aa, bb, cd, ee;
        uint16_t entry;
        int voice;
        if (t->pos + 4 > song.mdat_length) {
            t->active = 0;
            break;
        }
        aa = p[0], bb = p[1], cd = p[2], ee = p[3];
        entry = (uint16_t)(cd << 8 | ee);
        voice = cd & mask;
        t->pos += 4;
        if (aa < 0xF0) {
            const int8_t note = (int8_t)((aa + t->transpose) & 0x3F);
            if (aa < 0x7F) {
                if (!mute) note_on(voice, note, bb, (uint8_t)(cd >> 4), (int8_t)ee);
            } else if (aa < 0xC0) {
                if (!mute) note_on(voice, note, bb, (uint8_t)(cd >> 4), 0);
                t->wait = ee;
                return 0;
            } else if (!mute) {
                portamento_note(voice, note, bb, ee);
            }
            continue;
        }
        switch (aa & 0x0F) {
        case 0x0: /* End */
            t->active = 0;
            return Advance;
        case 0x1: /* Loop */
            if (t->loop == UNLOCKED) {
                if (bb == 0) t->stuck = 1;
                t->loop = bb == 0 ? UNLOCKED : (uint16_t)(bb - 1);
                jump(t, t->start, entry);
            } else if (t->loop == 0) {
                t->loop = UNLOCKED;
            } else {
                --t->loop;
                jump(t, t->start, entry);
            }
            break;
        case 0x8: /* Gosub */
            t->saved_start = t->start;
            t->saved_pos = t->pos;
            /* fall through */
        case 0x2: /* Goto */
            t->loop = UNLOCKED;
            jump(t, pattern_offset(bb), entry);
            break;
        case 0x3: /* Wait */
            t->wait = bb;
            return 0;
        case 0x4: /* Stop */
        case 0xE:
            t->active = 0;
            return 0;
        case 0x5: /* Key up */
            voices[voice].key_up = 1;
            break;
        case 0x6: /* Vibrato */
            vibrato_start(voice, bb & 0xFE, (int8_t)ee);
            break;
        case 0x7: /* Envelope */
            envelope_start(voice, bb, (uint8_t)((cd >> 4) + 1), ee);
            break;
        case 0x9: /* Return */
            t->start = t->saved_start;
            t->pos = t->saved_pos;
            if (t->pos == 0) t->active = 0;
            break;
        case 0xA: /* Fade */
            fade_start(bb, ee);
            break;
        case 0xB: /* Play pattern on another track */
            start_pattern(&tracks[cd & 7], bb, (int8_t)ee);
            break;
        default: /* FC, FD, FF */
            break;
        }
    }
    return 0;
}

void sequencer_tick(void) {
    int restarts, i, idle;
    uint8_t ran; /* bit n: track n has acted in this pass */
    if (halted) return;
    if (speed_count != 0) {
        --speed_count;
        return;
    }
    speed_count = speed;
    entries_left = EntriesPerPass;
    /* Each track acts once a pass. After a step change the pass starts over for the patterns
       the new step starts; a track that goes on with its pattern and has already acted waits
       for the next pass, or its row would be a run short. */
    for (ran = 0, restarts = 0, i = 0; i < Tracks && !halted; ++i) {
        const uint8_t bit = (uint8_t)(1u << i);
        if (ran & bit) continue;
        ran |= bit;
        if (run_track(i) != Advance) continue;
        load_step(after(current_step));
        ran &= (uint8_t)~started;
        if (++restarts >= MostRestarts) break;
        i = -1;
    }
    for (idle = 1, i = 0; i < Tracks; ++i)
        if (tracks[i].active && !tracks[i].stuck) idle = 0;
    if (idle) end_song();
}

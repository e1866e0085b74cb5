/*
 * Checks KVMilkyPlay::writeTrackAsXM by loading each source module and the written XM with libxmp
 * and comparing them: channels, orders, pattern notes, and sample data and loops, plus every cell
 * and every instrument envelope when the source is itself an XM. libopenmpt then reads the written
 * file to confirm its orders, patterns and notes, and play times are compared for the source types
 * listed in the round-trip test. The failure cases check that nothing is left at the target and
 * that no temporary files remain.
 */
#include "KVMilkyPlay.h"
#include "PlayerSupport.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using mac::KVMilkyPlay;
using playersupport::sharedModules;
using testsupport::TempFolder;

namespace {

// Owns one libxmp context and the module loaded into it; ok records whether loading succeeded, and
// the module is released only in that case, before the context is freed.
struct Loaded {
    xmp_context xmp = xmp_create_context();
    bool ok = false;
    explicit Loaded(const std::string& path) { ok = xmp_load_module(xmp, path.c_str()) == 0; }
    ~Loaded() {
        if (ok) xmp_release_module(xmp);
        xmp_free_context(xmp);
    }
    // Fetches the module through its info on each call; the reference points into libxmp's data
    // and is used only while this object holds the module.
    const xmp_module& mod() const {
        xmp_module_info info;
        xmp_get_module_info(xmp, &info);
        return *info.mod;
    }
    // Resolves a pattern and channel to their track; a row past the end of a shorter track reads
    // as the static empty event.
    const xmp_event& event(int pattern, int row, int channel) const {
        static const xmp_event empty{};
        const xmp_track& track = *mod().xxt[mod().xxp[pattern]->index[channel]];
        return row < track.rows ? track.event[row] : empty;
    }
};

// The note an XM can hold for a libxmp note: C-0 to B-7, key off (libxmp reads a key off with an
// instrument as a fade); nothing else.
int xmNote(int note) {
    // Example: note 13 stays 13, while note 12 and note 109 both become 0; both kinds of off
    // become key off.
    if (note == XMP_KEY_OFF || note == XMP_KEY_FADE) return XMP_KEY_OFF;
    return note > 12 && note <= 108 ? note : 0;
}

// Keeps only order entries below the pattern count; entries that point past the patterns are
// dropped.
std::vector<int> songOrders(const xmp_module& m) {
    std::vector<int> orders;
    for (int i = 0; i < m.len; ++i)
        if (m.xxo[i] < m.pat) orders.push_back(m.xxo[i]);
    return orders;
}

// Lists samples in instrument order, taking only valid ids and at most 16 per instrument, the
// order the written XM is expected to follow.
std::vector<const xmp_sample*> instrumentSamples(const xmp_module& m) {
    std::vector<const xmp_sample*> samples;
    for (int i = 0; i < m.ins; ++i) {
        int taken = 0;
        for (int s = 0; s < m.xxi[i].nsm && taken < 16; ++s)
            if (m.xxi[i].sub[s].sid >= 0 && m.xxi[i].sub[s].sid < m.smp) {
                samples.push_back(&m.xxs[m.xxi[i].sub[s].sid]);
                ++taken;
            }
    }
    return samples;
}

std::vector<uint8_t> sampleBytes(const xmp_sample& s) {
    if (!s.data || (s.flg & XMP_SAMPLE_SYNTH)) return {};
    // len counts samples, so 16-bit samples take two bytes each; a synth sample or one without
    // data compares as empty.
    const size_t bytes = size_t(s.len) * ((s.flg & XMP_SAMPLE_16BIT) ? 2 : 1);
    return {s.data, s.data + bytes};
}

std::unique_ptr<openmpt::module> openmptLoad(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_unique<openmpt::module>(in);
}

void expectSameSong(const Loaded& source, const Loaded& xm, bool fromXm) {
    const xmp_module& a = source.mod();
    const xmp_module& b = xm.mod();
    EXPECT_EQ(b.chn, a.chn);
    // libxmp's XM reader adds one empty pattern of its own.
    EXPECT_EQ(b.pat, a.pat + 1);
    const auto orders = songOrders(a);
    // The written orders must equal the source's filtered orders, entry for entry.
    EXPECT_EQ(std::vector<int>(b.xxo, b.xxo + b.len), orders);
    for (int p = 0; p < std::min(a.pat, b.pat); ++p) {
        // Rows are clamped to 1..256, so, for example, a source pattern with 0 rows is expected to
        // come out with 1.
        ASSERT_EQ(b.xxp[p]->rows, std::clamp(a.xxp[p]->rows, 1, 256)) << "pattern " << p;
        for (int row = 0; row < b.xxp[p]->rows; ++row)
            for (int ch = 0; ch < std::min(a.chn, b.chn); ++ch) {
                const xmp_event& e = source.event(p, row, ch);
                const xmp_event& f = xm.event(p, row, ch);
                // Notes compare through xmNote, so a note an XM cannot hold and either kind of off
                // compare equal.
                ASSERT_EQ(xmNote(f.note), xmNote(e.note))
                    << "pattern " << p << " row " << row << " channel " << ch;
                // Sources in other formats are checked on notes only.
                if (!fromXm) continue;
                // An XM written from an XM keeps every cell.
                ASSERT_EQ(std::tie(f.ins, f.vol, f.fxt, f.fxp, f.f2t, f.f2p),
                          std::tie(e.ins, e.vol, e.fxt, e.fxp, e.f2t, e.f2p))
                    << "pattern " << p << " row " << row << " channel " << ch;
            }
    }
    const auto samplesA = instrumentSamples(a), samplesB = instrumentSamples(b);
    ASSERT_EQ(samplesB.size(), samplesA.size());
    // The XM's sample count must equal the number of samples reached through instruments.
    EXPECT_EQ(b.smp, int(samplesA.size()));
    for (size_t i = 0; i < samplesA.size(); ++i) {
        EXPECT_EQ(samplesB[i]->flg & XMP_SAMPLE_16BIT, samplesA[i]->flg & XMP_SAMPLE_16BIT) << "sample " << i;
        EXPECT_EQ(sampleBytes(*samplesB[i]), sampleBytes(*samplesA[i])) << "sample " << i;
        if (samplesA[i]->flg & XMP_SAMPLE_LOOP && !(samplesA[i]->flg & XMP_SAMPLE_SYNTH)) {
            EXPECT_EQ(samplesB[i]->lps, samplesA[i]->lps) << "sample " << i;
            // The loop end is expected capped at the sample length.
            EXPECT_EQ(samplesB[i]->lpe, std::min(samplesA[i]->lpe, samplesA[i]->len)) << "sample " << i;
        }
    }
    if (!fromXm) return;
    for (int i = 0; i < a.ins; ++i) {
        const xmp_instrument &x = a.xxi[i], &y = b.xxi[i];
        EXPECT_EQ(y.rls, x.rls) << "instrument " << i;
        EXPECT_EQ(y.aei.npt, x.aei.npt) << "instrument " << i;
        EXPECT_EQ(y.aei.flg, x.aei.flg) << "instrument " << i;
        EXPECT_EQ(0, std::memcmp(y.aei.data, x.aei.data, sizeof x.aei.data)) << "instrument " << i;
        EXPECT_EQ(0, std::memcmp(y.pei.data, x.pei.data, sizeof x.pei.data)) << "instrument " << i;
        if (x.nsm == 0) continue;
        // The key map is compared for keys 12 to 107, and only for instruments that have samples.
        for (int key = 12; key < 108; ++key) EXPECT_EQ(y.map[key].ins, x.map[key].ins) << "instrument " << i;
        EXPECT_EQ(std::tie(y.sub[0].vol, y.sub[0].pan, y.sub[0].xpo, y.sub[0].fin),
                  std::tie(x.sub[0].vol, x.sub[0].pan, x.sub[0].xpo, x.sub[0].fin))
            << "instrument " << i;
    }
}

// patterns is the source's pattern count, which leaves out the extra empty pattern that libxmp's
// XM reader adds.
void expectOpenmptReads(const std::string& xmPath, const Loaded& xm, int patterns) {
    const xmp_module& m = xm.mod();
    auto module = openmptLoad(xmPath);
    EXPECT_EQ(module->get_num_channels(), m.chn);
    ASSERT_EQ(module->get_num_orders(), m.len);
    for (int i = 0; i < m.len; ++i) EXPECT_EQ(module->get_order_pattern(i), m.xxo[i]);
    EXPECT_EQ(module->get_num_samples(), m.smp);
    EXPECT_EQ(module->get_num_patterns(), patterns);
    for (int p = 0; p < patterns; ++p) {
        ASSERT_EQ(module->get_pattern_num_rows(p), m.xxp[p]->rows);
        for (int row = 0; row < m.xxp[p]->rows; ++row)
            for (int ch = 0; ch < m.chn; ++ch) {
                const int note = xm.event(p, row, ch).note;
                // Key off is expected as 255 from libopenmpt; any other note is expected as
                // libxmp's number.
                const int expected = xmNote(note) == XMP_KEY_OFF ? 255 : note;
                ASSERT_EQ(module->get_pattern_row_channel_command(p, row, ch, openmpt::module::command_note),
                          expected)
                    << "pattern " << p << " row " << row << " channel " << ch;
            }
    }
}

double openmptSeconds(const std::string& path) {
    return openmptLoad(path)->get_duration_seconds();
}

double xmpSeconds(const Loaded& loaded) {
    xmp_module_info info;
    xmp_get_module_info(loaded.xmp, &info);
    // Duration of the first sequence, in milliseconds, turned into seconds; 0 when there is no
    // sequence.
    return info.num_sequences > 0 ? info.seq_data[0].duration / 1000.0 : 0;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace

TEST(XmWriter, EverySharedModuleRoundTripsThroughXm) {
    TempFolder folder;
    KVMilkyPlay player;
    int written = 0;
    const auto modules = sharedModules();
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const std::filesystem::path name(module);
        const std::string target =
            folder.file(name.parent_path().filename().string() + "-" + name.filename().string() + ".xm");
        const Loaded source(module);
        if (!source.ok) { // the framework does not take it: nothing is written
            EXPECT_FALSE(player.writeTrackAsXM(module, target));
            EXPECT_FALSE(player.getLastError().empty());
            EXPECT_FALSE(exists(target));
            continue;
        }
        ASSERT_TRUE(player.writeTrackAsXM(module, target)) << player.getLastError();
        ++written;
        const Loaded xm(target);
        ASSERT_TRUE(xm.ok);
        // The type libxmp reports must end in "XM 1.04".
        EXPECT_TRUE(std::string(xm.mod().type).ends_with("XM 1.04")) << xm.mod().type;
        const std::string kind = std::filesystem::path(module).parent_path().filename().string();
        expectSameSong(source, xm, kind == "xm");
        expectOpenmptReads(target, xm, source.mod().pat);
        // Play time is compared through libxmp for mod and xm sources and through libopenmpt for
        // xm sources, each within one second.
        if (kind == "mod" || kind == "xm") {
            EXPECT_NEAR(xmpSeconds(xm), xmpSeconds(source), 1.0);
        }
        if (kind == "xm") {
            EXPECT_NEAR(openmptSeconds(target), openmptSeconds(module), 1.0);
        }
    }
    // Up to five shared modules may fail to load and be skipped; more than that fails the test.
    EXPECT_GE(written, int(modules.size()) - 5);
}

TEST(XmWriter, FailuresLeaveNoFile) {
    TempFolder folder;
    KVMilkyPlay player;
    const std::string module = testsupport::testdata("modules/mod/Monday.mod");
    // 3000 bytes of 0x5a, which do not load as a module.
    const std::string garbage = folder.write("broken.mod", std::vector<uint8_t>(3000, 0x5a));

    // A module that does not load keeps the file already at the target.
    const std::string kept = folder.write("kept.xm", {'o', 'l', 'd'});
    EXPECT_FALSE(player.writeTrackAsXM(garbage, kept));
    EXPECT_FALSE(player.getLastError().empty());
    // The three bytes already at the target are unchanged.
    EXPECT_EQ(testsupport::readAll(kept), std::vector<uint8_t>({'o', 'l', 'd'}));

    struct Case {
        const char* what;
        std::string source, target;
    };
    // A real folder, used below as a target, which must survive the attempt.
    const std::filesystem::path dir = folder.path() / "a folder";
    std::filesystem::create_directories(dir);
    const Case cases[] = {
        {"missing module", folder.file("missing.mod"), folder.file("missing.xm")},
        {"folder as module", folder.path().string(), folder.file("folder.xm")},
        {"missing folder", module, folder.file("no/such/folder/out.xm")},
        {"folder as target", module, dir.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(player.writeTrackAsXM(c.source, c.target));
        EXPECT_FALSE(player.getLastError().empty());
        // No regular file may exist at any target; is_regular_file lets the folder case pass,
        // because the folder stays there.
        EXPECT_FALSE(std::filesystem::is_regular_file(c.target));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // Only the files the test made are left: no temporary files.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        files += entry.is_regular_file();
    // Exactly two files: broken.mod and kept.xm.
    EXPECT_EQ(files, 2);
}

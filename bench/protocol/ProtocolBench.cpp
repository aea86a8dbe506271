// Decoding and encoding through MessageCodec against the stock parser and serializer alone on the
// same messages, and what encoding allocates per message.
//
// Each ratio is codec time / stock time, from the medians of repetitions that run interleaved
// (bench/common/MedianRatio.h): 1.10 means the codec costs 10% on top of the stock code. The
// decode side pays for the codec's checks of the wire form; the encode side for its scan of the
// message (and, for a message holding fields set to their default, the generated writer in place
// of the stock serializer). Allocation
// counts come from a counting global operator new in this binary.

#include "bench/common/MedianRatio.h"
#include "net/protocol/MessageCodec.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Allocation counting

namespace {
// Counts calls of the operator new below wherever they come from, library code included, so only
// the difference between two readings says anything about one piece of code. It is a plain
// integer, so such a difference is exact only while a single thread allocates.
std::uint64_t g_allocations = 0;
} // namespace

// Replaces the global allocation function for the whole program. The standard array and nothrow
// forms forward to it by default, so their allocations are counted too.
void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Memory from the operator new above comes from malloc, so both delete forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }

// The compiler may call this form when it knows the size of the object; free does not need the
// size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Velmora::Message;
using Tolvik::Network::MessageCodec;

// ---------------------------------------------------------------------------------------------
// Sample messages

void FillCharacter(NCharacterInfo& c, int id, bool deep) {
    // Most values derive from id, so each character differs while every run builds the same data:
    // id 2 gives config id 1002, entity id 50002 and level 42.
    c.set_id(id);
    c.set_config_id(1000 + id);
    c.set_entity_id(50000 + id);
    c.set_name("Character-" + std::to_string(id));
    c.set_type(Monster);
    c.set_class_(WIZARD);
    c.set_level(40 + id % 20);
    c.set_mapid(7);
    NEntity* e = c.mutable_entity();
    e->set_id(50000 + id);
    e->mutable_position()->set_x(12345);
    e->mutable_position()->set_y(-320);
    e->mutable_position()->set_z(98765);
    e->mutable_direction()->set_x(1);
    e->mutable_direction()->set_y(-1);
    e->mutable_direction()->set_z(100);
    e->set_speed(350);
    // The constant is 2^32 + 5, so the amount never fits in 32 bits: id 1 gives 4294967302.
    c.set_gold(4294967301LL + id);
    c.set_ride(3);
    // Ends the recursion. The friends below are filled with deep set to false, so they get the
    // fields above but no items, quests, friends or guild of their own.
    if (!deep) {
        return;
    }
    for (int i = 1; i <= 12; ++i) {
        NItemInfo* item = c.add_items();
        item->set_id(2000 + i);
        item->set_count(i * 3);
    }
    c.mutable_bag()->set_unlocked(60);
    c.mutable_bag()->set_items(std::string(96, '\x5A'));
    c.set_equips(std::string(40, '\x11'));
    for (int q = 1; q <= 6; ++q) {
        NQuestInfo* quest = c.add_quests();
        quest->set_quest_id(300 + q);
        quest->set_quest_guid(90000 + q);
        // Quests 1, 3 and 5 take the first status, and 2, 4 and 6 the second.
        quest->set_status(q % 2 ? COMPLATED : QUEST_STATUS_FAILED);
        quest->add_targets(q);
        quest->add_targets(300);
        quest->add_targets(-1);
    }
    for (int f = 1; f <= 3; ++f) {
        NFriendInfo* friendInfo = c.add_friends();
        friendInfo->set_id(f);
        friendInfo->set_status(1);
        // Friend ids stay apart from the small ids of the characters that own them: character 4
        // gets friends 41, 42 and 43.
        FillCharacter(*friendInfo->mutable_friendinfo(), id * 10 + f, false);
    }
    NGuildInfo* guild = c.mutable_guild();
    guild->set_id(77);
    guild->set_guild_name("Northern Lights");
    guild->set_leaderid(id);
    guild->set_leadername("Character-" + std::to_string(id));
    guild->set_notice("Raid at nine, bring potions.");
    guild->set_membercount(2);
    guild->set_createtime(1700000000123LL);
    for (int m = 1; m <= 2; ++m) {
        NGuildMemberInfo* member = guild->add_members();
        member->set_id(m);
        member->set_characterid(id * 100 + m);
        member->set_title(m == 1 ? PRESIDENT : VICE_PRESIDENT);
        member->set_jointime(1700000000000LL + m);
        member->set_lasttime(1710000000000LL + m);
        member->set_status(1);
    }
}

// Builds a flat, repetitive message, in contrast to the deeply nested login answer. With 20
// entries, numbers 3, 6, 9, 12, 15 and 18 are jumps and the other 14 are moves.
NetMessage EntitySync(int entries) {
    NetMessage m;
    MapEntitySyncResponse* sync = m.mutable_response()->mutable_mapentitysync();
    for (int i = 1; i <= entries; ++i) {
        NEntitySync* s = sync->add_entitysyncs();
        s->set_id(50000 + i);
        s->set_event(i % 3 == 0 ? JUMP : MOVE_FWD);
        NEntity* e = s->mutable_entity();
        e->set_id(50000 + i);
        e->mutable_position()->set_x(10000 + 37 * i);
        e->mutable_position()->set_y(-250 + i);
        e->mutable_position()->set_z(20000 - 11 * i);
        // The sign alternates with i, and y is left unset, so the direction carries only two of
        // its three fields.
        e->mutable_direction()->set_x(i % 2 ? 1 : -1);
        e->mutable_direction()->set_z(100);
        e->set_speed(300 + i);
        s->set_param(i);
    }
    return m;
}

// Each character is filled deeply, so four of them bring 48 items, 24 quests, 12 friend characters
// and four guilds with two members each.
NetMessage LoginAnswer(int characters) {
    NetMessage m;
    UserLoginResponse* login = m.mutable_response()->mutable_userlogin();
    login->set_errormsg("welcome back");
    NUserInfo* user = login->mutable_userinfo();
    user->set_id(4242);
    NPlayerInfo* player = user->mutable_player();
    player->set_id(4242);
    for (int i = 1; i <= characters; ++i) {
        FillCharacter(*player->add_characters(), i, true);
    }
    return m;
}

// Grows the list guild by guild until its encoding passes limit, then drops the last one, so the
// result is the longest such list that still fits. If even one guild is too large, the list comes
// back empty.
NetMessage GuildList(std::size_t limit) {
    NetMessage m;
    GuildListResponse* list = m.mutable_response()->mutable_guildlist();
    for (int g = 1;; ++g) {
        NGuildInfo* guild = list->add_guilds();
        guild->set_id(g);
        guild->set_guild_name("Guild number " + std::to_string(g));
        guild->set_leaderid(g * 10);
        guild->set_leadername("Leader " + std::to_string(g));
        guild->set_notice("Recruiting level 30 and above; voice chat on raid nights.");
        guild->set_membercount(8);
        guild->set_createtime(1700000000000LL + g);
        for (int k = 1; k <= 4; ++k) {
            NGuildMemberInfo* member = guild->add_members();
            member->set_id(k);
            member->set_characterid(g * 100 + k);
            member->set_title(k == 1 ? PRESIDENT : GUILD_TITLE_NONE);
            member->set_jointime(1700000000000LL + k);
            member->set_lasttime(1710000000000LL + k);
            // Gives 1, 0, 1, 0 for the four members, so members 2 and 4 have the field set
            // explicitly to zero.
            member->set_status(k % 2);
        }
        NGuildApplyInfo* apply = guild->add_applies();
        apply->set_guild_id(g);
        apply->set_characterid(g * 1000);
        apply->set_name("Applicant");
        apply->set_class_(2);
        apply->set_level(31);
        apply->set_result(APPLY_RESULT_NONE);
        // The whole message is encoded again after each guild. That is slow for a long list, but
        // it happens only while the samples are built, outside the timed loops.
        if (MessageCodec::Encode(m).size() > limit) {
            list->mutable_guilds()->RemoveLast();
            return m;
        }
    }
}

// One message and its encoded form. The name becomes the last part of the benchmark names, and
// main looks up its ratios by the same text, so renaming a sample means changing those strings
// too.
struct Sample {
    const char* name;
    NetMessage message;
    std::vector<std::uint8_t> bytes;
};

// Built once, on the first call, and not changed afterwards, so references to its elements stay
// valid. The order matters: benchmarks receive an index into it, and main reads entries 3 and 4 by
// position, so new samples belong at the end.
std::vector<Sample>& Samples() {
    static std::vector<Sample> samples = [] {
        std::vector<Sample> s;
        s.push_back({"EmptyEnvelope", NetMessage{}, {}});
        s.push_back({"EntitySync20", EntitySync(20), {}});
        s.push_back({"Login4Characters", LoginAnswer(4), {}});
        s.push_back({"GuildList64K", GuildList(65532), {}});
        // A request that sets a field to its default, as entering with the first character does:
        // the codec writes it with the generated writer, which leaves that field out.
        NetMessage enter;
        enter.mutable_request()->mutable_gameenter()->set_characteridx(0);
        s.push_back({"GameEnterDefault", enter, {}});
        for (Sample& sample : s) {
            // Both decoders later read these bytes, so they are compared on identical input.
            sample.bytes = MessageCodec::Encode(sample.message);
        }
        return s;
    }();
    return samples;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

constexpr int kRepetitions = 9;

// The message is also destroyed inside the timed loop. The other three benchmarks likewise include
// freeing their result, which keeps the two sides of a ratio alike.
void DecodeCodec(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        NetMessage m = MessageCodec::Decode(sample.bytes);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}

void DecodeStock(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        // A new message per iteration, as Decode returns one, so the stock parser gains nothing
        // from memory kept by an earlier parse.
        NetMessage m;
        const bool ok = m.ParseFromArray(sample.bytes.data(), static_cast<int>(sample.bytes.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m);
    }
    // One item per iteration makes items_per_second the number of messages per second, which is
    // the counter main takes its medians from.
    state.SetItemsProcessed(state.iterations());
}

void EncodeCodec(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = MessageCodec::Encode(sample.message);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

void EncodeStock(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        // Produces a fresh string each time, the counterpart of the fresh vector the codec
        // returns.
        std::string bytes = sample.message.SerializeAsString();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

// Allocations of one codec encode, counted over a number of them after a warm-up.
double EncodeAllocations(const Sample& sample) {
    constexpr int kEncodes = 100;
    MessageCodec::Encode(sample.message);
    // Read after the first encode, so whatever that one allocates is left out of the average.
    const std::uint64_t before = g_allocations;
    for (int i = 0; i < kEncodes; ++i) {
        // The returned vector's own buffer is counted, so a message with a non-empty encoding
        // costs at least one allocation.
        std::vector<std::uint8_t> bytes = MessageCodec::Encode(sample.message);
        benchmark::DoNotOptimize(bytes);
    }
    // The cast comes before the division so that fractions survive: 150 allocations over 100
    // encodes give 1.50, not 1.
    return static_cast<double>(g_allocations - before) / kEncodes;
}

} // namespace

// Registers every sample with each of the four functions, runs them, then prints a table and the
// ratios that have goals. The goals are only printed; the exit code does not depend on them.
int main(int argc, char** argv) {
    using BenchFunction = void (*)(benchmark::State&, std::size_t);
    const std::pair<const char*, BenchFunction> kinds[] = {
        {"Decode/Codec/", DecodeCodec},
        {"Decode/Stock/", DecodeStock},
        {"Encode/Codec/", EncodeCodec},
        {"Encode/Stock/", EncodeStock},
    };
    // The first call of Samples() builds all messages here, before any benchmark starts.
    for (std::size_t i = 0; i < Samples().size(); ++i) {
        for (const auto& [prefix, function] : kinds) {
            // Names come out as "Decode/Codec/EntitySync20"; the lookups below must compose
            // exactly the same text.
            benchmark::RegisterBenchmark((prefix + std::string(Samples()[i].name)).c_str(), function, i)
                ->MinTime(0.2)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
    const auto medians = benchcommon::RunWithMedians(argc, argv, "items_per_second");

    // Messages per second of the stock code over those of the codec: the codec's time over the
    // stock time. 0 where a benchmark did not run.
    auto ratio = [&medians](const std::string& codec, const std::string& stock) {
        const double c = benchcommon::Find(medians, codec);
        const double s = benchcommon::Find(medians, stock);
        // With the stock code at 2,000,000 messages per second and the codec at 1,600,000, this
        // gives 1.25. The checks also prevent a division by zero.
        return c > 0 && s > 0 ? s / c : 0.0;
    };
    auto nanoseconds = [&medians](const std::string& name) {
        // Turns a rate into time per message: 4,000,000 per second becomes 250 ns.
        const double perSecond = benchcommon::Find(medians, name);
        return perSecond > 0 ? 1e9 / perSecond : 0.0;
    };

    // The time columns are 12 wide because each row prints nine digits followed by " ns".
    std::printf("\n%-18s %8s %12s %12s %7s %12s %12s %7s %8s\n", "sample", "bytes", "decode codec", "stock",
                "ratio", "encode codec", "stock", "ratio", "allocs");
    // Allocations are counted here, after the timed runs, so they appear even for samples whose
    // benchmarks did not run and whose times show as 0.
    for (const Sample& sample : Samples()) {
        const std::string name = sample.name;
        std::printf("%-18s %8zu %9.0f ns %9.0f ns %7.3f %9.0f ns %9.0f ns %7.3f %8.2f\n", sample.name,
                    sample.bytes.size(), nanoseconds("Decode/Codec/" + name),
                    nanoseconds("Decode/Stock/" + name),
                    ratio("Decode/Codec/" + name, "Decode/Stock/" + name),
                    nanoseconds("Encode/Codec/" + name), nanoseconds("Encode/Stock/" + name),
                    ratio("Encode/Codec/" + name, "Encode/Stock/" + name), EncodeAllocations(sample));
    }
    std::printf("\nentity sync decode: ratio %.3f (goal: at most 1.25)\n",
                ratio("Decode/Codec/EntitySync20", "Decode/Stock/EntitySync20"));
    std::printf("entity sync encode: ratio %.3f (goal: at most 1.5)\n",
                ratio("Encode/Codec/EntitySync20", "Encode/Stock/EntitySync20"));
    std::printf("login encode:       ratio %.3f (goal: at most 1.5)\n",
                ratio("Encode/Codec/Login4Characters", "Encode/Stock/Login4Characters"));
    std::printf("login decode:       ratio %.3f (goal: at most 1.25)\n",
                ratio("Decode/Codec/Login4Characters", "Decode/Stock/Login4Characters"));
    // Index 3 must remain the GuildList64K sample for the count to belong to the ratio beside it.
    // The count is taken anew, not reused from the table.
    std::printf("guild list encode, set defaults:   ratio %.3f (goal: at most 1.5), %.2f allocations (goal: "
                "at most 1)\n",
                ratio("Encode/Codec/GuildList64K", "Encode/Stock/GuildList64K"),
                EncodeAllocations(Samples()[3]));
    // Index 4 is tied to GameEnterDefault in the same way.
    std::printf("4-byte request, one set default:   ratio %.3f (goal: at most 2.5), %.2f allocations (goal: "
                "at most 1)\n",
                ratio("Encode/Codec/GameEnterDefault", "Encode/Stock/GameEnterDefault"),
                EncodeAllocations(Samples()[4]));
    std::printf("empty envelope encode:             ratio %.3f\n",
                ratio("Encode/Codec/EmptyEnvelope", "Encode/Stock/EmptyEnvelope"));
    return 0;
}

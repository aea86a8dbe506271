// Decoding through MessageCodec (its own checks, then the stock parser) against the stock
// parser alone on the same bytes, and what encoding allocates per message.
//
// The printed ratio is codec time / stock time: 1.10 means the codec's checks cost 10% on top
// of the parse. Allocation counts come from a counting global operator new in this binary.

#include "net/protocol/MessageCodec.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Allocation counting

namespace {
std::uint64_t g_allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace Velmora::Message;
using Tolvik::Network::MessageCodec;

// ---------------------------------------------------------------------------------------------
// Sample messages

void FillCharacter(NCharacterInfo& c, int id, bool deep) {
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
    c.set_gold(4294967301LL + id);
    c.set_ride(3);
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
        quest->set_status(q % 2 ? COMPLATED : QUEST_STATUS_FAILED);
        quest->add_targets(q);
        quest->add_targets(300);
        quest->add_targets(-1);
    }
    for (int f = 1; f <= 3; ++f) {
        NFriendInfo* friendInfo = c.add_friends();
        friendInfo->set_id(f);
        friendInfo->set_status(1);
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
        e->mutable_direction()->set_x(i % 2 ? 1 : -1);
        e->mutable_direction()->set_z(100);
        e->set_speed(300 + i);
        s->set_param(i);
    }
    return m;
}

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
            member->set_status(k % 2);
        }
        NGuildApplyInfo* apply = guild->add_applies();
        apply->set_guild_id(g);
        apply->set_characterid(g * 1000);
        apply->set_name("Applicant");
        apply->set_class_(2);
        apply->set_level(31);
        apply->set_result(APPLY_RESULT_NONE);
        if (MessageCodec::Encode(m).size() > limit) {
            list->mutable_guilds()->RemoveLast();
            return m;
        }
    }
}

struct Sample {
    const char* name;
    NetMessage message;
    std::vector<std::uint8_t> bytes;
};

std::vector<Sample>& Samples() {
    static std::vector<Sample> samples = [] {
        std::vector<Sample> s;
        s.push_back({"EmptyEnvelope", NetMessage{}, {}});
        s.push_back({"EntitySync20", EntitySync(20), {}});
        s.push_back({"Login4Characters", LoginAnswer(4), {}});
        s.push_back({"GuildList64K", GuildList(65532), {}});
        for (Sample& sample : s) {
            sample.bytes = MessageCodec::Encode(sample.message);
        }
        return s;
    }();
    return samples;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

void DecodeCodec(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        NetMessage m = MessageCodec::Decode(sample.bytes);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void DecodeStock(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    for (auto _ : state) {
        NetMessage m;
        const bool ok = m.ParseFromArray(sample.bytes.data(), static_cast<int>(sample.bytes.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void EncodeCodec(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    MessageCodec::Encode(sample.message); // warm the per-thread size scratch
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = MessageCodec::Encode(sample.message);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["allocs_per_msg"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}

void EncodeStock(benchmark::State& state, std::size_t index) {
    const Sample& sample = Samples()[index];
    const std::uint64_t before = g_allocations;
    for (auto _ : state) {
        std::string bytes = sample.message.SerializeAsString();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["allocs_per_msg"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}

// Keeps each run's time per iteration and counters, so the ratios can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.aggregate_name.empty()) {
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
                auto it = run.counters.find("allocs_per_msg");
                if (it != run.counters.end()) {
                    allocations[run.benchmark_name()] = it->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;
    std::map<std::string, double> allocations;
};

} // namespace

int main(int argc, char** argv) {
    for (std::size_t i = 0; i < Samples().size(); ++i) {
        const std::string name = Samples()[i].name;
        benchmark::RegisterBenchmark(("Decode/Codec/" + name).c_str(), DecodeCodec, i);
        benchmark::RegisterBenchmark(("Decode/Stock/" + name).c_str(), DecodeStock, i);
        benchmark::RegisterBenchmark(("Encode/Codec/" + name).c_str(), EncodeCodec, i);
        benchmark::RegisterBenchmark(("Encode/Stock/" + name).c_str(), EncodeStock, i);
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-18s %8s %14s %14s %8s %10s %12s\n", "sample", "bytes", "codec decode", "stock decode",
                "ratio", "overhead", "encode allocs");
    for (const Sample& sample : Samples()) {
        const std::string name = sample.name;
        const double codec = reporter.times["Decode/Codec/" + name];
        const double stock = reporter.times["Decode/Stock/" + name];
        if (codec <= 0 || stock <= 0) {
            continue;
        }
        std::printf("%-18s %8zu %11.0f ns %11.0f ns %8.3f %9.1f%% %12.2f\n", sample.name, sample.bytes.size(),
                    codec, stock, codec / stock, (codec / stock - 1) * 100,
                    reporter.allocations["Encode/Codec/" + name]);
    }
    const double syncCodec = reporter.times["Decode/Codec/EntitySync20"];
    const double syncStock = reporter.times["Decode/Stock/EntitySync20"];
    if (syncCodec > 0 && syncStock > 0) {
        std::printf("\nentity sync: validation costs %.1f%% over the stock parse (goal: at most 25%%)\n",
                    (syncCodec / syncStock - 1) * 100);
    }
    benchmark::Shutdown();
    return 0;
}

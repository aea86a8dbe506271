// Walks the schema's descriptors against the protocol's full list of messages, records and
// enumerations, so that nothing is missing, misnumbered, mistyped or extra.

#include "net/protocol/Protocol.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pb = google::protobuf;

// A field as "number name form", form being int32, int64, bool, double, string, bytes,
// "enum E", "msg M" (one record), "list M" (repeated record) or "packed int32".
struct ExpectedMessage {
    const char* name;
    std::vector<const char*> fields;
};

// The response fields every answer starts with.
#define ANSWER "1 result enum RESULT", "2 errormsg string"

const std::vector<ExpectedMessage> kMessages = {
    // Envelope
    {"NetMessage", {"1 Request msg NetMessageRequest", "2 Response msg NetMessageResponse"}},
    {"NetMessageRequest",
     {"1 userRegister msg UserRegisterRequest",
      "2 userLogin msg UserLoginRequest",
      "3 createChar msg UserCreateCharacterRequest",
      "4 gameEnter msg UserGameEnterRequest",
      "5 gameLeave msg UserGameLeaveRequest",
      "6 mapCharacterEnter msg MapCharacterEnterRequest",
      "8 mapEntitySync msg MapEntitySyncRequest",
      "9 mapTeleport msg MapTeleportRequest",
      "10 itemBuy msg ItemBuyRequest",
      "11 itemEquip msg ItemEquipRequest",
      "12 questList msg QuestListRequest",
      "13 questAccept msg QuestAcceptRequest",
      "14 questSubmit msg QuestSubmitRequest",
      "15 friendAddReq msg FriendAddRequest",
      "16 friendAddRes msg FriendAddResponse",
      "17 friendList msg FriendListRequest",
      "18 friendRemove msg FriendRemoveRequest",
      "19 teamInviteReq msg TeamInviteRequest",
      "20 teamInviteRes msg TeamInviteResponse",
      "21 teamInfo msg TeamInfoRequest",
      "22 teamLeave msg TeamLeaveRequest",
      "23 guildCreate msg GuildCreateRequest",
      "24 guildJoinReq msg GuildJoinRequest",
      "25 guildJoinRes msg GuildJoinResponse",
      "26 guild msg GuildRequest",
      "27 guildLeave msg GuildLeaveRequest",
      "28 guildList msg GuildListRequest",
      "29 guildAdmin msg GuildAdminRequest",
      "30 chat msg ChatRequest"}},
    {"NetMessageResponse",
     {"1 userRegister msg UserRegisterResponse",
      "2 userLogin msg UserLoginResponse",
      "3 createChar msg UserCreateCharacterResponse",
      "4 gameEnter msg UserGameEnterResponse",
      "5 gameLeave msg UserGameLeaveResponse",
      "6 mapCharacterEnter msg MapCharacterEnterResponse",
      "7 mapCharacterLeave msg MapCharacterLeaveResponse",
      "8 mapEntitySync msg MapEntitySyncResponse",
      "10 itemBuy msg ItemBuyResponse",
      "11 itemEquip msg ItemEquipResponse",
      "12 questList msg QuestListResponse",
      "13 questAccept msg QuestAcceptResponse",
      "14 questSubmit msg QuestSubmitResponse",
      "15 friendAddReq msg FriendAddRequest",
      "16 friendAddRes msg FriendAddResponse",
      "17 friendList msg FriendListResponse",
      "18 friendRemove msg FriendRemoveResponse",
      "19 teamInviteReq msg TeamInviteRequest",
      "20 teamInviteRes msg TeamInviteResponse",
      "21 teamInfo msg TeamInfoResponse",
      "22 teamLeave msg TeamLeaveResponse",
      "23 guildCreate msg GuildCreateResponse",
      "24 guildJoinReq msg GuildJoinRequest",
      "25 guildJoinRes msg GuildJoinResponse",
      "26 guild msg GuildResponse",
      "27 guildLeave msg GuildLeaveResponse",
      "28 guildList msg GuildListResponse",
      "29 guildAdmin msg GuildAdminResponse",
      "30 chat msg ChatResponse",
      "100 statusNotify msg StatusNotify"}},
    // Shared records
    {"NUserInfo", {"1 id int32", "2 player msg NPlayerInfo"}},
    {"NPlayerInfo", {"1 id int32", "2 characters list NCharacterInfo"}},
    {"NCharacterInfo",
     {"1 id int32", "2 config_id int32", "3 entity_id int32", "4 name string", "5 type enum CHARACTER_TYPE",
      "6 class enum CHARACTER_CLASS", "7 level int32", "8 mapId int32", "9 entity msg NEntity",
      "10 gold int64", "11 Items list NItemInfo", "12 Bag msg NBagInfo", "13 Equips bytes",
      "14 quests list NQuestInfo", "15 friends list NFriendInfo", "16 guild msg NGuildInfo",
      "17 ride int32"}},
    {"NItemInfo", {"1 id int32", "2 count int32"}},
    {"NVector3", {"1 x int32", "2 y int32", "3 z int32"}},
    {"NBagInfo", {"1 Unlocked int32", "2 Items bytes"}},
    {"NStatus", {"1 type enum STATUS_TYPE", "2 action enum STATUS_ACTION", "3 id int32", "4 value int32"}},
    {"StatusNotify", {"1 status list NStatus"}},
    {"NEntity", {"1 id int32", "2 position msg NVector3", "3 direction msg NVector3", "4 speed int32"}},
    {"NEntitySync", {"1 id int32", "2 event enum ENTITY_EVENT", "3 entity msg NEntity", "4 param int32"}},
    {"NQuestInfo",
     {"1 quest_id int32", "2 quest_guid int32", "3 status enum QUEST_STATUS", "4 targets packed int32"}},
    {"NFriendInfo", {"1 id int32", "2 friendInfo msg NCharacterInfo", "3 status int32"}},
    {"NGuildInfo",
     {"1 id int32", "2 guild_name string", "3 leaderId int32", "4 leaderName string", "5 notice string",
      "6 memberCount int32", "7 members list NGuildMemberInfo", "8 applies list NGuildApplyInfo",
      "9 createTime int64"}},
    {"NGuildMemberInfo",
     {"1 id int32", "2 characterId int32", "3 title enum GUILD_TITLE", "4 info msg NCharacterInfo",
      "5 joinTime int64", "6 lastTime int64", "7 status int32"}},
    {"NGuildApplyInfo",
     {"1 guild_id int32", "2 characterId int32", "3 name string", "4 class int32", "5 level int32",
      "6 result enum APPLY_RESULT"}},
    // Account, character and map
    {"UserRegisterRequest", {"1 user string", "2 passward string"}},
    {"UserRegisterResponse", {ANSWER}},
    {"UserLoginRequest", {"1 user string", "2 passward string"}},
    {"UserLoginResponse", {ANSWER, "3 userinfo msg NUserInfo"}},
    {"UserCreateCharacterRequest", {"1 name string", "2 class enum CHARACTER_CLASS"}},
    {"UserCreateCharacterResponse", {ANSWER, "3 characters list NCharacterInfo"}},
    {"UserGameEnterRequest", {"1 characterIdx int32"}},
    {"UserGameEnterResponse", {ANSWER, "3 character msg NCharacterInfo"}},
    {"UserGameLeaveRequest", {}},
    {"UserGameLeaveResponse", {ANSWER}},
    {"MapCharacterEnterRequest", {"1 mapId int32"}},
    {"MapCharacterEnterResponse", {"1 mapId int32", "2 characters list NCharacterInfo"}},
    {"MapCharacterLeaveResponse", {"1 entityId int32"}},
    {"MapEntitySyncRequest", {"1 entitySync msg NEntitySync"}},
    {"MapEntitySyncResponse", {"2 entitySyncs list NEntitySync"}},
    {"MapTeleportRequest", {"1 teleporterId int32"}},
    // Items, bag and quests
    {"ItemBuyRequest", {"1 shopId int32", "2 shopItemId int32"}},
    {"ItemBuyResponse", {ANSWER}},
    {"ItemEquipRequest", {"1 slot int32", "2 itemId int32", "3 isEquip bool"}},
    {"ItemEquipResponse", {ANSWER}},
    {"BagSaveRequest", {"1 BagInfo msg NBagInfo"}},
    {"BagSaveResponse", {ANSWER}},
    {"QuestListRequest", {"1 listType enum QUEST_LIST_TYPE"}},
    {"QuestListResponse", {ANSWER, "3 quests list NQuestInfo"}},
    {"QuestAcceptRequest", {"1 quest_id int32"}},
    {"QuestAcceptResponse", {ANSWER, "3 quest msg NQuestInfo"}},
    {"QuestSubmitRequest", {"1 quest_id int32"}},
    {"QuestSubmitResponse", {ANSWER, "3 quest msg NQuestInfo"}},
    {"QuestAbandonRequest", {"1 quest_id int32"}},
    {"QuestAbandonResponse", {ANSWER}},
    // Friends, team, guild and chat
    {"FriendAddRequest", {"1 from_id int32", "2 from_name string", "3 to_id int32", "4 to_name string"}},
    {"FriendAddResponse", {ANSWER, "3 request msg FriendAddRequest"}},
    {"FriendListRequest", {}},
    {"FriendListResponse", {ANSWER, "3 friends list NFriendInfo"}},
    {"FriendRemoveRequest", {"1 id int32", "2 friendId int32"}},
    {"FriendRemoveResponse", {ANSWER, "3 id int32"}},
    {"NTeamInfo", {"1 id int32", "2 leader int32", "3 members list NCharacterInfo"}},
    {"TeamInviteRequest",
     {"1 team_id int32", "2 from_id int32", "3 from_name string", "4 to_id int32", "5 to_name string"}},
    {"TeamInviteResponse", {ANSWER, "3 request msg TeamInviteRequest"}},
    {"TeamInfoRequest", {}},
    {"TeamInfoResponse", {ANSWER, "3 team msg NTeamInfo"}},
    {"TeamLeaveRequest", {"1 team_id int32", "2 characterId int32"}},
    {"TeamLeaveResponse", {ANSWER, "3 characterId int32"}},
    {"GuildCreateRequest", {"1 guild_name string", "2 guild_notice string"}},
    {"GuildCreateResponse", {ANSWER, "3 guildInfo msg NGuildInfo"}},
    {"GuildJoinRequest", {"1 apply msg NGuildApplyInfo"}},
    {"GuildJoinResponse", {ANSWER, "3 apply msg NGuildApplyInfo"}},
    {"GuildRequest", {}},
    {"GuildResponse", {ANSWER, "3 guildInfo msg NGuildInfo"}},
    {"GuildLeaveRequest", {}},
    {"GuildLeaveResponse", {ANSWER}},
    {"GuildListRequest", {}},
    {"GuildListResponse", {ANSWER, "3 guilds list NGuildInfo"}},
    {"GuildAdminRequest", {"1 command enum GUILD_ADMIN_COMMAND", "2 target int32"}},
    {"GuildAdminResponse", {ANSWER, "3 command msg GuildAdminRequest"}},
    {"ChatMessage",
     {"1 channel enum CHAT_CHANNEL", "2 id int32", "3 from_id int32", "4 from_name string", "5 to_id int32",
      "6 to_name string", "7 message string", "8 time double"}},
    {"ChatRequest", {"1 message msg ChatMessage"}},
    {"ChatResponse",
     {ANSWER, "3 localMessages list ChatMessage", "4 worldMessages list ChatMessage",
      "5 systemMssages list ChatMessage", "6 privateMessages list ChatMessage",
      "7 teamMessages list ChatMessage", "8 guildMessages list ChatMessage"}},
};

#undef ANSWER

struct ExpectedEnum {
    const char* name;
    std::vector<std::pair<int, const char*>> values; // as the protocol lists them
    bool placeholderZero;                            // lists no 0 of its own
};

const std::vector<ExpectedEnum> kEnums = {
    {"RESULT", {{0, "SUCCESS"}, {1, "FAILED"}}, false},
    {"CHARACTER_TYPE", {{0, "Player"}, {1, "NPC"}, {2, "Monster"}}, false},
    {"CHARACTER_CLASS", {{0, "NONE"}, {1, "WARRIOR"}, {2, "WIZARD"}, {3, "ARCHER"}}, false},
    {"CHARACTER_STATE", {{0, "IDLE"}, {1, "MOVE"}}, false},
    {"ENTITY_EVENT",
     {{0, "NONE"}, {1, "IDLE"}, {2, "MOVE_FWD"}, {3, "MOVE_BACK"}, {4, "JUMP"}, {5, "RIDE"}},
     false},
    {"ITEM_TYPE", {{0, "NORMAL"}, {1, "MATERIAL"}, {2, "TASK"}, {3, "EQUIP"}, {4, "RIDE"}}, false},
    {"EQUIP_SLOT",
     {{0, "WEAPON"},
      {1, "ACCESSORY"},
      {2, "HELMET"},
      {3, "CHEST"},
      {4, "SHOULDER"},
      {5, "PANTS"},
      {6, "BOOTS"},
      {7, "SLOT_MAX"}},
     false},
    {"STATUS_ACTION", {{0, "UPDATE"}, {1, "ADD"}, {2, "DELETE"}}, false},
    {"STATUS_TYPE", {{0, "MONEY"}, {1, "EXP"}, {2, "SKILL_POINT"}, {3, "ITEM"}}, false},
    {"STATUS_SOURCE", {{0, "UPDATE"}, {1, "ADD"}, {2, "DELETE"}}, false},
    {"QUEST_STATUS", {{0, "IN_PROGRESS"}, {1, "COMPLATED"}, {2, "FINISHED"}, {3, "FAILED"}}, false},
    {"QUEST_LIST_TYPE", {{0, "ALL"}, {1, "IN_PROGRESS"}, {2, "FINISHED"}}, false},
    {"GUILD_TITLE", {{0, "NONE"}, {1, "PRESIDENT"}, {2, "VICE_PRESIDENT"}}, false},
    {"APPLY_RESULT", {{0, "NONE"}, {1, "ACCEPT"}, {2, "REJECT"}}, false},
    {"GUILD_ADMIN_COMMAND", {{1, "KICKOUT"}, {2, "PROMOTE"}, {3, "DEPOST"}, {4, "TRANSFER"}}, true},
    {"CHAT_CHANNEL",
     {{-1, "ALL"}, {1, "LOCAL"}, {2, "WORLD"}, {4, "SYSTEM"}, {8, "PRIVATE"}, {16, "TEAM"}, {32, "GUILD"}},
     true},
};

const pb::FileDescriptor* File() { return Velmora::Message::NetMessage::descriptor()->file(); }

std::string FormOf(const pb::FieldDescriptor* f) {
    using FD = pb::FieldDescriptor;
    if (f->is_repeated()) {
        if (f->type() == FD::TYPE_MESSAGE) {
            return "list " + f->message_type()->name();
        }
        return std::string(f->is_packed() ? "packed " : "repeated ") + f->type_name();
    }
    if (f->type() == FD::TYPE_MESSAGE) {
        return "msg " + f->message_type()->name();
    }
    if (f->type() == FD::TYPE_ENUM) {
        return "enum " + f->enum_type()->name();
    }
    return f->type_name();
}

TEST(SchemaCoverage, PackageHoldsExactlyTheProtocolsMessagesAndEnumerations) {
    EXPECT_EQ(File()->package(), "Velmora.Message");
    EXPECT_EQ(File()->syntax(), pb::FileDescriptor::SYNTAX_PROTO2);
    EXPECT_EQ(kMessages.size(), 76u);
    EXPECT_EQ(kEnums.size(), 16u);
    std::set<std::string> expected;
    for (const auto& m : kMessages) {
        expected.insert(m.name);
    }
    std::set<std::string> actual;
    for (int i = 0; i < File()->message_type_count(); ++i) {
        actual.insert(File()->message_type(i)->name());
        EXPECT_EQ(File()->message_type(i)->nested_type_count(), 0);
    }
    EXPECT_EQ(actual, expected);
    std::set<std::string> expectedEnums;
    for (const auto& e : kEnums) {
        expectedEnums.insert(e.name);
    }
    std::set<std::string> actualEnums;
    for (int i = 0; i < File()->enum_type_count(); ++i) {
        actualEnums.insert(File()->enum_type(i)->name());
    }
    EXPECT_EQ(actualEnums, expectedEnums);
}

TEST(SchemaCoverage, EveryMessageHasExactlyItsFields) {
    for (const auto& want : kMessages) {
        SCOPED_TRACE(want.name);
        const pb::Descriptor* d = File()->FindMessageTypeByName(want.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->field_count(), static_cast<int>(want.fields.size()));
        EXPECT_EQ(d->oneof_decl_count(), 0);
        EXPECT_EQ(d->extension_range_count(), 0);
        for (const char* text : want.fields) {
            std::istringstream in(text);
            int number = 0;
            std::string name, form;
            in >> number >> name;
            std::getline(in >> std::ws, form);
            const pb::FieldDescriptor* f = d->FindFieldByNumber(number);
            ASSERT_NE(f, nullptr) << text;
            EXPECT_EQ(f->name(), name) << text;
            EXPECT_EQ(FormOf(f), form) << text;
            EXPECT_FALSE(f->is_required()) << text;
            EXPECT_FALSE(f->has_default_value()) << text;
            if (f->type() == pb::FieldDescriptor::TYPE_ENUM) {
                EXPECT_EQ(f->default_value_enum()->number(), 0) << text;
            }
        }
    }
}

TEST(SchemaCoverage, EnvelopesCarryTheirKindsOnly) {
    std::set<int> request, response;
    for (const auto* d : {Velmora::Message::NetMessageRequest::descriptor(),
                          Velmora::Message::NetMessageResponse::descriptor()}) {
        auto& numbers = d == Velmora::Message::NetMessageRequest::descriptor() ? request : response;
        for (int i = 0; i < d->field_count(); ++i) {
            numbers.insert(d->field(i)->number());
        }
    }
    EXPECT_EQ(request.size(), 29u);
    EXPECT_EQ(response.size(), 30u);
    EXPECT_FALSE(request.count(7));
    EXPECT_FALSE(request.count(100));
    EXPECT_FALSE(response.count(9));
    EXPECT_TRUE(response.count(100));
}

TEST(SchemaCoverage, EveryEnumerationListsExactlyItsValues) {
    for (const auto& want : kEnums) {
        SCOPED_TRACE(want.name);
        const pb::EnumDescriptor* e = File()->FindEnumTypeByName(want.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value_count(), static_cast<int>(want.values.size()) + (want.placeholderZero ? 1 : 0));
        // Every field of this type starts at 0: the first value is the 0.
        EXPECT_EQ(e->value(0)->number(), 0);
        for (const auto& [number, name] : want.values) {
            const pb::EnumValueDescriptor* v = e->FindValueByNumber(number);
            ASSERT_NE(v, nullptr) << name;
            // A name two enumerations share carries its enumeration's prefix; numbers travel.
            EXPECT_TRUE(v->name() == name || v->name() == std::string(want.name) + "_" + name)
                << v->name() << " for " << name;
            EXPECT_FALSE(v->options().GetExtension(Velmora::Message::placeholder)) << name;
        }
        const pb::EnumValueDescriptor* zero = e->FindValueByNumber(0);
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(zero->options().GetExtension(Velmora::Message::placeholder), want.placeholderZero);
    }
}

TEST(SchemaCoverage, TheOnePackedFieldIsTargets) {
    int packed = 0;
    for (int i = 0; i < File()->message_type_count(); ++i) {
        const pb::Descriptor* d = File()->message_type(i);
        for (int j = 0; j < d->field_count(); ++j) {
            if (d->field(j)->is_packed()) {
                ++packed;
                EXPECT_EQ(d->field(j)->full_name(), "Velmora.Message.NQuestInfo.targets");
            }
        }
    }
    EXPECT_EQ(packed, 1);
}

TEST(SchemaCoverage, EnumerationsAreKnownByTheirTypeNamesToo) {
    static_assert(std::is_same_v<Velmora::Message::ChatChannel, Velmora::Message::CHAT_CHANNEL>);
    static_assert(std::is_same_v<Velmora::Message::Result, Velmora::Message::RESULT>);
    EXPECT_EQ(static_cast<int>(Velmora::Message::ChatChannel::CHAT_CHANNEL_ALL), -1);
}

} // namespace

#pragma once

// The protocol's message classes (generated from net/protocol/Message.proto) and the names the
// game's code knows the enumerations by; the schema spells the enumerations in upper case.

#include "net/protocol/Message.pb.h"

namespace Velmora::Message {

using Result = RESULT;
using CharacterType = CHARACTER_TYPE;
using CharacterClass = CHARACTER_CLASS;
using CharacterState = CHARACTER_STATE;
using EntityEvent = ENTITY_EVENT;
using ItemType = ITEM_TYPE;
using EquipSlot = EQUIP_SLOT;
using StatusAction = STATUS_ACTION;
using StatusType = STATUS_TYPE;
using StatusSource = STATUS_SOURCE;
using QuestStatus = QUEST_STATUS;
using QuestListType = QUEST_LIST_TYPE;
using GuildTitle = GUILD_TITLE;
using ApplyResult = APPLY_RESULT;
using GuildAdminCommand = GUILD_ADMIN_COMMAND;
using ChatChannel = CHAT_CHANNEL;

} // namespace Velmora::Message

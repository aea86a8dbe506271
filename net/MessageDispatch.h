// Takes one envelope part apart: each member that is present goes to the hub's handlers for its
// class, in a fixed order. The request part raises its members in field order (1-30 less the
// ones it lacks); the response part does the same with statusNotify (field 100) right after
// mapEntitySync. questList is decoded with its envelope but raised in neither direction.
#pragma once

#include "core/Singleton.h"
#include "net/MessageDistributer.h"
#include "net/protocol/Protocol.h"

namespace Tolvik::Network {

// Turns one decoded envelope part into a run of RaiseEvent calls on the MessageDistributer for the
// same T. The two Dispatch overloads, picked by the static type of the part, share that hub and
// differ only in which members they test and where. The class adds no fields of its own, so
// nothing carries over from one call to the next: what gets raised depends on the part alone. The
// sender is handed through untouched with each member, and the handlers themselves are kept by the
// hub, not here.
template <class T>
class MessageDispatch : public SingletonSimple<MessageDispatch<T>> {
public:
    // The tests are independent ifs, not an else chain, so one request can raise several events:
    // with userLogin and chat both set, userLogin is raised first and chat last. A request with no
    // member set raises nothing. Nothing is caught here, so an exception leaving RaiseEvent ends
    // the pass and the members after it are not raised.
    void Dispatch(const T& sender, const Velmora::Message::NetMessageRequest& message) {
        MessageDistributer<T>& hub = *MessageDistributer<T>::Instance();
        // The has_ test matters because a protobuf getter for an unset message field returns the
        // default instance; without it, handlers would be given an empty message that was never
        // sent. The type the getter returns selects the event, so no message id is looked up.
        if (message.has_userregister()) hub.RaiseEvent(sender, message.userregister());
        if (message.has_userlogin()) hub.RaiseEvent(sender, message.userlogin());
        if (message.has_createchar()) hub.RaiseEvent(sender, message.createchar());
        if (message.has_gameenter()) hub.RaiseEvent(sender, message.gameenter());
        if (message.has_gameleave()) hub.RaiseEvent(sender, message.gameleave());
        if (message.has_mapcharacterenter()) hub.RaiseEvent(sender, message.mapcharacterenter());
        if (message.has_mapentitysync()) hub.RaiseEvent(sender, message.mapentitysync());
        // Tested only for requests; the response overload has no counterpart.
        if (message.has_mapteleport()) hub.RaiseEvent(sender, message.mapteleport());
        if (message.has_itembuy()) hub.RaiseEvent(sender, message.itembuy());
        if (message.has_itemequip()) hub.RaiseEvent(sender, message.itemequip());
        if (message.has_questaccept()) hub.RaiseEvent(sender, message.questaccept());
        if (message.has_questsubmit()) hub.RaiseEvent(sender, message.questsubmit());
        if (message.has_friendaddreq()) hub.RaiseEvent(sender, message.friendaddreq());
        if (message.has_friendaddres()) hub.RaiseEvent(sender, message.friendaddres());
        if (message.has_friendlist()) hub.RaiseEvent(sender, message.friendlist());
        if (message.has_friendremove()) hub.RaiseEvent(sender, message.friendremove());
        if (message.has_teaminvitereq()) hub.RaiseEvent(sender, message.teaminvitereq());
        if (message.has_teaminviteres()) hub.RaiseEvent(sender, message.teaminviteres());
        if (message.has_teaminfo()) hub.RaiseEvent(sender, message.teaminfo());
        if (message.has_teamleave()) hub.RaiseEvent(sender, message.teamleave());
        if (message.has_guildcreate()) hub.RaiseEvent(sender, message.guildcreate());
        if (message.has_guildjoinreq()) hub.RaiseEvent(sender, message.guildjoinreq());
        if (message.has_guildjoinres()) hub.RaiseEvent(sender, message.guildjoinres());
        if (message.has_guild()) hub.RaiseEvent(sender, message.guild());
        if (message.has_guildleave()) hub.RaiseEvent(sender, message.guildleave());
        if (message.has_guildlist()) hub.RaiseEvent(sender, message.guildlist());
        if (message.has_guildadmin()) hub.RaiseEvent(sender, message.guildadmin());
        if (message.has_chat()) hub.RaiseEvent(sender, message.chat());
    }

    // Keeps the request overload's rules on presence and order over its own set of members. A new
    // response member needs its own line here, since a member without one is dropped silently, and
    // the position of that line decides when it is raised.
    void Dispatch(const T& sender, const Velmora::Message::NetMessageResponse& message) {
        MessageDistributer<T>& hub = *MessageDistributer<T>::Instance();
        if (message.has_userregister()) hub.RaiseEvent(sender, message.userregister());
        if (message.has_userlogin()) hub.RaiseEvent(sender, message.userlogin());
        if (message.has_createchar()) hub.RaiseEvent(sender, message.createchar());
        if (message.has_gameenter()) hub.RaiseEvent(sender, message.gameenter());
        if (message.has_gameleave()) hub.RaiseEvent(sender, message.gameleave());
        if (message.has_mapcharacterenter()) hub.RaiseEvent(sender, message.mapcharacterenter());
        // Tested only for responses, between entering and entity sync.
        if (message.has_mapcharacterleave()) hub.RaiseEvent(sender, message.mapcharacterleave());
        if (message.has_mapentitysync()) hub.RaiseEvent(sender, message.mapentitysync());
        // Stands ahead of the item and quest members despite its higher field number. A response
        // holding both itemBuy and statusNotify therefore raises statusNotify first, then itemBuy,
        // whatever order the sender set them in.
        if (message.has_statusnotify()) hub.RaiseEvent(sender, message.statusnotify());
        if (message.has_itembuy()) hub.RaiseEvent(sender, message.itembuy());
        if (message.has_itemequip()) hub.RaiseEvent(sender, message.itemequip());
        if (message.has_questaccept()) hub.RaiseEvent(sender, message.questaccept());
        if (message.has_questsubmit()) hub.RaiseEvent(sender, message.questsubmit());
        if (message.has_friendaddreq()) hub.RaiseEvent(sender, message.friendaddreq());
        if (message.has_friendaddres()) hub.RaiseEvent(sender, message.friendaddres());
        if (message.has_friendlist()) hub.RaiseEvent(sender, message.friendlist());
        if (message.has_friendremove()) hub.RaiseEvent(sender, message.friendremove());
        if (message.has_teaminvitereq()) hub.RaiseEvent(sender, message.teaminvitereq());
        if (message.has_teaminviteres()) hub.RaiseEvent(sender, message.teaminviteres());
        if (message.has_teaminfo()) hub.RaiseEvent(sender, message.teaminfo());
        if (message.has_teamleave()) hub.RaiseEvent(sender, message.teamleave());
        if (message.has_guildcreate()) hub.RaiseEvent(sender, message.guildcreate());
        if (message.has_guildjoinreq()) hub.RaiseEvent(sender, message.guildjoinreq());
        if (message.has_guildjoinres()) hub.RaiseEvent(sender, message.guildjoinres());
        if (message.has_guild()) hub.RaiseEvent(sender, message.guild());
        if (message.has_guildleave()) hub.RaiseEvent(sender, message.guildleave());
        if (message.has_guildlist()) hub.RaiseEvent(sender, message.guildlist());
        if (message.has_guildadmin()) hub.RaiseEvent(sender, message.guildadmin());
        // Comes last, as for requests, so chat is raised after every other member of the same
        // response.
        if (message.has_chat()) hub.RaiseEvent(sender, message.chat());
    }
};

} // namespace Tolvik::Network

// Plays a conversation against a started bot and reports every expectation that did not hold.
#pragma once

#include <ostream>

#include "tools/chattest/bot_session.h"
#include "tools/chattest/conversation.h"

namespace qova::chattest {

// The number of failed steps; each is reported on `report` as "FILE:LINE: ..." with what came and what
// was expected. `expectSeconds` is how long an expect waits for its command.
int Play(const Conversation& conversation, BotSession& bot, double expectSeconds, std::ostream& report);

}  // namespace qova::chattest

// Chat delivery to a player's controller.
#include "sim/game/controller.h"

#include <stdexcept>

#include "sim/game/game_text.h"

namespace sim {

void ClientServerChatDirectMessage(AShooterPlayerController* controller, FString* text,
                                   FLinearColor color, bool flag) {
  if (controller == nullptr) {
    throw std::logic_error("ClientServerChatDirectMessage: null controller");
  }
  if (text == nullptr) throw std::logic_error("ClientServerChatDirectMessage: null text");
  if (text->ArrayNum < 0 || text->ArrayNum > text->ArrayMax ||
      (text->ArrayNum > 0 && text->Data == nullptr)) {
    throw std::invalid_argument("ClientServerChatDirectMessage: malformed FString (count " +
                                std::to_string(text->ArrayNum) + ", capacity " +
                                std::to_string(text->ArrayMax) + ")");
  }
  ChatLine line;
  line.color = color;
  line.text = Utf16ToUtf8(FStringView(*text));
  if (text->ArrayNum > 0) line.units.assign(text->Data, text->Data + text->ArrayNum);
  line.capacity = text->ArrayMax;
  line.flag = flag;
  controller->chat_lines.push_back(line);
  if (controller->chat_listener) controller->chat_listener(controller->chat_lines.back());
}

}  // namespace sim

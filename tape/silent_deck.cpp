/*
 * Ties a fresh temporary folder to an object's lifetime; the error_code keeps removal failures
 * from throwing in the destructor.
 */
#include "tape/silent_deck.h"

#include <filesystem>
#include <system_error>

#include "tape/temp_folder.h"

namespace zoka {

SilentRunDeck::SilentRunDeck() : SilentDeck(MakeRunTempFolder()) {}

SilentRunDeck::~SilentRunDeck() {
    std::error_code error;
    if (!Folder.empty()) std::filesystem::remove_all(Folder, error);
}

}  // namespace zoka

// The hand-back of a saved picture to the template editor over the cross-program channel.
#pragma once

#include "DocServices.h"

#include <cstdint>
#include <optional>

class CIpcEditorHandoff : public CEditorHandoff {
public:
    // Finds the template editor's top-level window by its title, brings it forward and sends it
    // "saveok:" with the path, as a 256-byte copy-data message, waiting until it was handled.
    bool SendSaveOk(const std::string& returnPath) override;

    // The first top-level window whose title holds both parts of the editor's title.
    static std::optional<uint64_t> FindEditorWindow();
};

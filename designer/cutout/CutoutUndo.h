// The cut-out editor's undo ring: twelve full copies of the working picture. Undo and redo
// swap the working picture with a slot, so the state left behind stays there for the way back.
#pragma once

#include <array>
#include <memory>

class PxImage;

class CutoutUndo {
public:
    static constexpr int kSlots = 12;

    CutoutUndo();
    ~CutoutUndo();

    // Keeps a copy of the working picture as the newest step; the oldest goes when all twelve
    // are taken, and every step that could be redone is dropped.
    void PushUndo(const PxImage* working);
    // Each swaps the working picture with a slot; false when there is nothing to do.
    bool Undo(std::unique_ptr<PxImage>& working);
    bool Redo(std::unique_ptr<PxImage>& working);
    void Clear();

    bool CanUndo() const { return m_index > 0; }
    bool CanRedo() const { return m_index < kSlots && m_slots[size_t(m_index)] != nullptr; }
    int Index() const { return m_index; }

private:
    std::array<std::unique_ptr<PxImage>, kSlots> m_slots;
    int m_index = 0;
};

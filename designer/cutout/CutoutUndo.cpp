/*
 * Slots below m_index hold the states undo returns to and those from it upwards the ones redo
 * returns to, so a push must come before the change it protects.
 */
#include "CutoutUndo.h"

#include "PxImage.h"

#include <utility>

CutoutUndo::CutoutUndo() = default;
CutoutUndo::~CutoutUndo() = default;

void CutoutUndo::PushUndo(const PxImage* working)
{
    if (m_index >= kSlots) {
        for (int i = 1; i < kSlots; i++)
            m_slots[size_t(i - 1)] = std::move(m_slots[size_t(i)]);
        m_slots[kSlots - 1].reset();
        m_index = kSlots - 1;
    }
    for (int i = m_index; i < kSlots; i++)
        m_slots[size_t(i)].reset();
    if (working && working->IsValid())
        m_slots[size_t(m_index++)] = std::make_unique<PxImage>(*working);
}

bool CutoutUndo::Undo(std::unique_ptr<PxImage>& working)
{
    if (m_index <= 0 || !working || !working->IsValid() || !m_slots[size_t(m_index - 1)])
        return false;
    m_index--;
    // After three pushes the index is 3: undo lowers it to 2 and leaves the newest state in slot
    // 2, where redo finds it.
    std::swap(working, m_slots[size_t(m_index)]);
    return true;
}

bool CutoutUndo::Redo(std::unique_ptr<PxImage>& working)
{
    if (!CanRedo() || !working || !working->IsValid())
        return false;
    std::swap(working, m_slots[size_t(m_index)]);
    m_index++;
    return true;
}

void CutoutUndo::Clear()
{
    for (auto& slot : m_slots)
        slot.reset();
    m_index = 0;
}

// Weak document and layer references and the closing watch.
#include "DocRef.h"

#include "CPictureDoc.h"
#include "PxImage.h"

#include <map>
#include <vector>

namespace {

// Built on first use, so a watch created during static initialization finds its map ready. The
// keys are rising ids, so watchers are told in the order they were created.
std::map<int, std::function<void(CPictureDoc*)>>& Watches()
{
    static std::map<int, std::function<void(CPictureDoc*)>> watches;
    return watches;
}

std::map<int, std::function<bool()>>& Questions()
{
    static std::map<int, std::function<bool()>> questions;
    return questions;
}

// Ids are not handed out again, so an id copied before a watch ended cannot match a later watch.
int g_nNextWatch = 1;

}  // namespace

// Serial 0 marks an empty reference, the result for a null document or one already closing.
DocRef::DocRef(CPictureDoc* doc) : m_pDoc(doc), m_nSerial(doc && !doc->IsClosing() ? doc->GetSerial() : 0)
{
    if (!m_nSerial)
        m_pDoc = nullptr;
}

CPictureDoc* DocRef::Get() const
{
    // IsLive comes before any use of the pointer, which may belong to a deleted document. The
    // serial then catches another document at the same address.
    if (!m_pDoc || !CPictureDoc::IsLive(m_pDoc))
        return nullptr;
    if (m_pDoc->GetSerial() != m_nSerial || m_pDoc->IsClosing())
        return nullptr;
    return m_pDoc;
}

PxImage* LayerRef::Get() const
{
    CPictureDoc* doc = m_doc.Get();
    if (!doc || !doc->m_pImage || !m_pLayer)
        return nullptr;
    // The reference may name the picture itself as well as one of its layers. The stored pointer
    // is only compared, so a deleted layer is never touched.
    if (m_pLayer == doc->m_pImage)
        return m_pLayer;
    for (long i = 0; i < doc->m_pImage->GetNumLayers(); i++)
        if (doc->m_pImage->GetLayer(i) == m_pLayer)
            return m_pLayer;
    return nullptr;
}

DocWatch::DocWatch(std::function<void(CPictureDoc*)> onClosing, std::function<bool()> askClosing)
    : m_nId(g_nNextWatch++)
{
    Watches()[m_nId] = std::move(onClosing);
    if (askClosing)
        Questions()[m_nId] = std::move(askClosing);
}

DocWatch::~DocWatch()
{
    Watches().erase(m_nId);
    Questions().erase(m_nId);
}

// A question may close its window, and so end watches, while it is asked.
bool DocWatch::AskProgramClosing()
{
    std::vector<int> ids;
    for (const auto& [id, ask] : Questions())
        ids.push_back(id);
    for (int id : ids) {
        auto it = Questions().find(id);
        if (it == Questions().end())
            continue;
        // Called through a copy, because ending the watch during the call destroys the stored
        // function.
        auto ask = it->second;
        if (!ask())
            return false;
    }
    return true;
}

void DocWatch::NotifyClosing(CPictureDoc* doc)
{
    if (!doc || doc->IsClosing())
        return;
    // Marked before anyone is told: DocRef::Get gives null from here on, and a second call for
    // this document returns early.
    doc->MarkClosing();
    NotifyAll(doc);
}

void DocWatch::NotifyProgramClosing()
{
    // A null document tells the watchers that the whole program is closing.
    NotifyAll(nullptr);
}

// A watcher may close its window, and so end its own watch or others, while being told.
void DocWatch::NotifyAll(CPictureDoc* doc)
{
    std::vector<int> ids;
    for (const auto& [id, callback] : Watches())
        ids.push_back(id);
    for (int id : ids) {
        auto it = Watches().find(id);
        if (it == Watches().end())
            continue;
        auto callback = it->second;
        callback(doc);
    }
}

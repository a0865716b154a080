// Weak references to a document and to one of its layers, and the watch by which a window
// hears that a document is closing or the program ends. A tool window keeps these in place of
// raw pointers, so a document closed, a layer deleted or a picture replaced behind its back
// reads as gone instead of as freed memory.
#pragma once

#include <functional>

class CPictureDoc;
class PxImage;

// A document that may close while a window keeps it: Get() is null from the closing notice on
// (a later document at the same address is not taken for it).
class DocRef {
public:
    DocRef() = default;
    DocRef(CPictureDoc* doc);
    CPictureDoc* Get() const;
    template <class Doc>
    Doc* As() const
    {
        return dynamic_cast<Doc*>(Get());
    }
    // Whether it refers to this document (alive or not).
    bool Is(const CPictureDoc* doc) const { return doc && doc == m_pDoc; }
    // Whether it was made for a document (which may have closed since).
    bool IsSet() const { return m_pDoc != nullptr; }
    void Reset() { *this = DocRef(); }

private:
    CPictureDoc* m_pDoc = nullptr;
    unsigned long m_nSerial = 0;
};

// A layer of a document, or its whole picture: null once the document went or the picture no
// longer holds that layer (deleted, merged, or replaced by undo).
class LayerRef {
public:
    LayerRef() = default;
    LayerRef(CPictureDoc* doc, PxImage* layer) : m_doc(doc), m_pLayer(layer) {}
    PxImage* Get() const;
    CPictureDoc* Doc() const { return m_doc.Get(); }
    void Reset() { *this = LayerRef(); }

private:
    DocRef m_doc;
    PxImage* m_pLayer = nullptr;
};

// Calls its owner back when a document is closing (with that document, still whole) and when
// the program ends (with null). It stops when it is destroyed, so a window that owns one can
// never be called after it went.
class DocWatch {
public:
    // `askClosing`, when given, is asked before the program ends whether it may: a window
    // with work of its own asks the person, and false keeps the program running.
    explicit DocWatch(std::function<void(CPictureDoc*)> onClosing, std::function<bool()> askClosing = {});
    ~DocWatch();
    DocWatch(const DocWatch&) = delete;
    DocWatch& operator=(const DocWatch&) = delete;

    // Tells every watch once; from then on the document's references read null.
    static void NotifyClosing(CPictureDoc* doc);
    static void NotifyProgramClosing();
    // Asks every window with a question, in turn; false at the first that keeps the program.
    static bool AskProgramClosing();

private:
    static void NotifyAll(CPictureDoc* doc);
    int m_nId;
};

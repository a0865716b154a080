// The script module the editor injects into every page it shows. Page scripts are kept from
// running by the guard each page gets (PageGuard), so this is the only script a page runs;
// the editor calls it with one JSON request per operation ({"op": name, "a": [arguments]}) and
// gets one text back. Page events the editor needs (keys, focus, paste, selection) are posted
// to its "pupu" handler.
#include "EditorBridge.h"

// Builds one object, window.__pupu, whose call() parses a request, finds the operation by name in
// ops, spreads the argument array over it and turns the result into text; an unknown name gives an
// empty string. A second injection into the same document returns at once, so listeners are not
// bound twice. scan() must run before the picture and span operations: it fills scannedSpans and
// scannedImages and empties writtenLinks, and their indexes mean places in those lists, which
// setSpanHtml remaps after replacing content. Selection changes keep focusedRange up to date, and
// exec and setFontSize put it back when the page has lost focus.
const char* const kEditorBridgeScript = R"JS(
(function () {
if (window.__pupu) return;
var DROP = "<COLGROUP><SCRIPT><NOSCRIPT><FRAMESET><IFRAME><LAYER><SELECT><OBJECT><APPLET><CAPTION><MAP>";
var INLINE = "<A><SPAN><FONT><EM><I><STRONG><B><U><NOBR><THEAD><TFOOT><TR><TITLE>";
var KEEP = "<HTML><BODY><HEAD><DIV><BR><TABLE><TBODY><TR><TD><OL><UL><LI><HR><IMG><WBR>";
var HEADINGS = "<H1><H2><H3><H4><H5><H6>";
var STYLE_KEEPING = "<FONT><TABLE><IMG>";
var SIZE_SKIP = "<A><B><U><I><EM><STRONG><NOBR>";
var FONT_PX = [0, 10, 14, 16, 18, 24, 32, 48];
var defaultFontSize = -1;
var enterPending = false;

function post(text) {
    try { window.webkit.messageHandlers.pupu.postMessage(text); } catch (e) {}
}
function trim(s) { return String(s).replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, ""); }
function tagOf(e) { return e && e.tagName ? "<" + e.tagName.toUpperCase() + ">" : ""; }
function designOn() { return String(document.designMode).toLowerCase() === "on"; }

// The BODY; a blank one gets an empty DIV so the caret has a block to stand in.
function body(create) {
    var b = document.getElementsByTagName("BODY")[0];
    if (!b && create && document.documentElement) {
        b = document.createElement("BODY");
        document.documentElement.appendChild(b);
    }
    if (b && trim(b.innerHTML) === "") b.innerHTML = "<DIV></DIV>";
    return b || null;
}

function unwrap(e) {
    var p = e.parentNode;
    if (!p) return;
    while (e.firstChild) p.insertBefore(e.firstChild, e);
    p.removeChild(e);
}
function insertAfter(e, html) {
    try { e.insertAdjacentHTML("afterend", html); return true; } catch (x) { return false; }
}

// ---- Cleaning ----------------------------------------------------------------------------
function note(report, t) {
    if (report.s.indexOf(t) < 0 && t.charAt(1) !== "/") report.s += " " + t;
}
function convertHeading(e, t) {
    var size = 7 - Number(t.charAt(2));
    if (insertAfter(e, "<DIV><FONT size=" + size + "><B>" + e.innerHTML + "</B></FONT></DIV>")) e.remove();
}
function convertParagraph(e) {
    var html = "<DIV>&nbsp;</DIV><DIV>" + e.innerHTML + "</DIV>";
    if (e.outerHTML.toUpperCase().indexOf("</P>") > 0) html += "<DIV>&nbsp;</DIV>";
    if (insertAfter(e, html)) e.remove();
}
function cleanElement(e, report) {
    if (!e || !e.tagName) return;
    var t = tagOf(e);
    if (DROP.indexOf(t) >= 0) { e.remove(); note(report, t); return; }
    if (t === "<STYLE>") { e.remove(); return; }
    if (t === "<META>") {
        if (e.outerHTML.toUpperCase().indexOf("REFRESH") > 0) e.remove();
        return;
    }
    if (t === "<TH>") {
        var row = e.parentElement;
        if (row && row.tagName.toUpperCase() === "TR") row.remove();
        note(report, t);
        return;
    }
    if (STYLE_KEEPING.indexOf(t) < 0) e.removeAttribute("style");
    ["class", "onmousedown", "onmouseover", "onmouseout", "onclick", "onload"].forEach(function (a) {
        e.removeAttribute(a);
    });
    var kids = Array.prototype.slice.call(e.children);
    for (var i = kids.length - 1; i >= 0; i--) cleanElement(kids[i], report);
    if (HEADINGS.indexOf(t) >= 0) { convertHeading(e, t); return; }
    if (t === "<P>") { convertParagraph(e); return; }
    if (INLINE.indexOf(t) >= 0) {
        if (trim(e.innerHTML) === "") e.remove();
        return;
    }
    if (KEEP.indexOf(t) >= 0) return;
    unwrap(e);
    note(report, t);
}
function cleanHtml() {
    body(false);
    var report = { s: "" };
    var html = document.getElementsByTagName("HTML")[0];
    if (html) cleanElement(html, report);
    return report.s;
}

// ---- Selection ---------------------------------------------------------------------------
function selectedElement(allowEmpty) {
    var s = window.getSelection();
    if (!s || !s.rangeCount) return null;
    var r = s.getRangeAt(0);
    if (r.startContainer === r.endContainer && r.endOffset - r.startOffset === 1 &&
        r.startContainer.nodeType === 1) {
        var c = r.startContainer.childNodes[r.startOffset];
        if (c && c.nodeType === 1 && /^(IMG|TABLE|HR|INPUT)$/i.test(c.tagName)) return c;
    }
    if (!allowEmpty && String(r.toString()).length === 0) return null;
    var n = r.commonAncestorContainer;
    return n.nodeType === 1 ? n : n.parentElement;
}
// The engine collapses the selection when the page loses the focus (to a field of the dialog
// around it): the selection the page had while focused is kept, and a command given while the
// page is unfocused acts on it again.
var focusedRange = null;
function keepFocusedSelection() {
    if (!document.hasFocus()) return;
    var s = window.getSelection(), root = document.body;
    focusedRange = s && s.rangeCount && root && root.contains(s.getRangeAt(0).commonAncestorContainer)
        ? s.getRangeAt(0).cloneRange() : null;
}
function restoreFocusedSelection() {
    var r = focusedRange, root = document.body;
    if (document.hasFocus() || !r || !root || !root.contains(r.startContainer) || !root.contains(r.endContainer)) return;
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r.cloneRange());
}
// The engine's own paste of the markup over the selection: one step of its undo.
function replaceSelection(html) {
    var s = window.getSelection();
    if (!s || !s.rangeCount) return false;
    var root = document.body;
    if (!root || !root.contains(s.getRangeAt(0).commonAncestorContainer)) return false;
    return document.execCommand("insertHTML", false, html);
}
function skipAncestors(e, list) {
    while (e && e.nodeType === 1) {
        if (list.indexOf(tagOf(e)) < 0) return e;
        e = e.parentElement;
    }
    return null;
}
function findAncestor(e, tag) {
    while (e && e.nodeType === 1) {
        if (e.tagName.toUpperCase() === tag) return e;
        e = e.parentElement;
    }
    return null;
}

// ---- Sizes -------------------------------------------------------------------------------
function cssPx(text) {
    text = String(text || "");
    var v = parseInt(text, 10);
    if (!v) return 0;
    var units = [["pt", function (n) { return Math.floor(n * 4 / 3); }], ["mm", function (n) { return Math.floor(n * 38 / 10); }],
                 ["cm", function (n) { return n * 38; }], ["pc", function (n) { return n * 16; }],
                 ["in", function (n) { return n * 96; }]];
    for (var i = 0; i < units.length; i++)
        if (text.indexOf(units[i][0]) > 0) return units[i][1](v);
    return v;
}
function ownSheet() {
    function find() {
        for (var i = 0; i < document.styleSheets.length; i++) {
            var s = document.styleSheets[i];
            if (!s.href) return s;
        }
        return null;
    }
    var sheet = find();
    if (sheet) return sheet;
    var head = document.getElementsByTagName("HEAD")[0];
    if (!head) return null;
    head.appendChild(document.createElement("STYLE"));
    return find();
}
function findRule(sheet, selector) {
    var rules = sheet.cssRules;
    for (var i = 0; i < rules.length; i++)
        if (rules[i].selectorText && rules[i].selectorText.toLowerCase() === selector.toLowerCase()) return rules[i];
    return null;
}
function setStyleRule(selector, property, value) {
    var sheet = ownSheet();
    if (!sheet) return false;
    var rule = findRule(sheet, selector);
    if (rule) rule.style.setProperty(property, value);
    else sheet.insertRule(selector + "{" + property + ":" + value + "}", sheet.cssRules.length);
    if (selector.toLowerCase() === "body") defaultFontSize = -1;
    return true;
}
function getDefaultFontSize() {
    if (defaultFontSize >= 4) return defaultFontSize;
    var sheet = ownSheet(), rule = sheet && findRule(sheet, "BODY");
    defaultFontSize = rule ? cssPx(rule.style.fontSize) : 0;
    if (defaultFontSize < 4) defaultFontSize = 16;
    return defaultFontSize;
}
function applyPixelSize(e, size) {
    if (e.tagName.toUpperCase() === "FONT" && e.getAttribute("size")) {
        e.removeAttribute("size");
        e.style.fontSize = size;
    }
    for (var i = 0; i < e.children.length; i++) applyPixelSize(e.children[i], size);
}
function setFontSize(px) {
    restoreFocusedSelection();
    if (!document.execCommand("fontSize", false, "7")) return false;
    var e = skipAncestors(selectedElement(true), SIZE_SKIP);
    if (!e) return false;
    applyPixelSize(e, px + "px");
    return true;
}
function getFontSize() {
    var e = selectedElement(true);
    for (;;) {
        e = skipAncestors(e, SIZE_SKIP);
        if (!e || e.tagName.toUpperCase() !== "FONT") return getDefaultFontSize();
        var px = cssPx(e.style.fontSize);
        if (px) return px;
        var size = parseInt(e.getAttribute("size") || "", 10);
        if (size >= 1 && size <= 7) return FONT_PX[size];
        e = e.parentElement;
    }
}

// ---- Tables ------------------------------------------------------------------------------
function newCell(row, index) {
    var cell = row.insertCell(index);
    cell.innerHTML = "<DIV>&nbsp;</DIV>";
    return cell;
}
function columnCount(table) {
    if (!table.rows.length) return 0;
    var n = 0, cells = table.rows[0].cells;
    for (var i = 0; i < cells.length; i++) n += cells[i].colSpan;
    return n;
}
function columnIndex(cell) {
    var n = 0;
    for (var p = cell.previousElementSibling; p && /^T[DH]$/i.test(p.tagName); p = p.previousElementSibling) n += p.colSpan;
    return n;
}
// A row's share of a new column: a cell of its own there (noted in `added`), or the cell that
// spans across it one wider (noted in `widened`).
function cellAtColumn(row, column, added, widened) {
    var start = 0;
    for (var i = 0; i < row.cells.length; i++) {
        var cell = row.cells[i], span = cell.colSpan;
        if (column === start) { added.push(newCell(row, i)); return; }
        if (start < column && column < start + span) { cell.colSpan = span + 1; widened.push(cell); return; }
        start += span;
    }
    added.push(newCell(row, -1));
}
// Rows and columns are put in by this script, which the engine's undo does not see: each
// insertion goes on the engine's undo stack as a step of its own (where the engine offers its
// undo manager), so that Ctrl+Z takes it back after any typing that followed, and redo puts
// the same nodes back. A step whose table has left the page does nothing.
function recordInsertion(label, added, widened) {
    if (!document.undoManager || typeof UndoItem !== "function") return;
    var places = added.map(function (node) { return { node: node, parent: node.parentNode, next: node.nextSibling }; });
    function undo() {
        places.forEach(function (p) { p.node.remove(); });
        widened.forEach(function (cell) { if (cell.colSpan > 1) cell.colSpan = cell.colSpan - 1; });
    }
    function redo() {
        places.forEach(function (p) {
            if (!p.parent.isConnected) return;
            p.parent.insertBefore(p.node, p.next && p.next.parentNode === p.parent ? p.next : null);
        });
        widened.forEach(function (cell) { if (cell.isConnected) cell.colSpan = cell.colSpan + 1; });
    }
    try {
        document.undoManager.addItem(new UndoItem({ label: label, undo: undo, redo: redo }));
    } catch (e) {}
}
// The cell at the caret, or the message that says why there is none.
function currentCell() {
    var e = selectedElement(true);
    var tag = e ? e.tagName.toUpperCase() : "";
    if (tag === "TR" || tag === "TBODY" || tag === "TABLE")
        return { error: "A selection spanning over multiple cells is not allowed." };
    var cell = findAncestor(e, "TD");
    return cell ? { cell: cell } : { error: "Please set the cursor into a table cell!" };
}
function insertTable(rows, columns) {
    if (!rows || !columns) return false;
    var html = "<TABLE border=1 cellpadding=3>";
    for (var r = 0; r < rows; r++) {
        html += "<TR>";
        for (var c = 0; c < columns; c++) html += "<TD><DIV>&nbsp;</DIV></TD>";
        html += "</TR>";
    }
    return replaceSelection(html + "</TABLE>");
}
function insertColumn(after) {
    var at = currentCell();
    if (!at.cell) return at.error;
    var table = findAncestor(at.cell, "TABLE");
    var column = (after ? at.cell.colSpan : 0) + columnIndex(at.cell);
    var added = [], widened = [];
    for (var i = 0; i < table.rows.length; i++) cellAtColumn(table.rows[i], column, added, widened);
    recordInsertion("insertColumn", added, widened);
    return "";
}
function insertRow(after) {
    var at = currentCell();
    if (!at.cell) return at.error;
    var table = findAncestor(at.cell, "TABLE"), row = findAncestor(at.cell, "TR");
    var count = columnCount(table);
    var newRow = table.insertRow(row.rowIndex + (after ? 1 : 0));
    for (var i = 0; i < count; i++) newCell(newRow, 0);
    recordInsertion("insertRow", [newRow], []);
    return "";
}

// ---- Records ---------------------------------------------------------------------------
// The pictures and SPANs as the last scan found them. A record is written into the element it
// was made from, found by what it is and never by its place among the page's IMGs or SPANs,
// which any edit may change (a text given a background colour gains a SPAN). An element that
// has left the page (its text was written anew around it) takes nothing.
var scannedSpans = [];
var scannedImages = [];
// The links a picture record has written, by the index of the picture that wrote them.
var writtenLinks = new Map();
function inPage(e) { return e && document.documentElement && document.documentElement.contains(e) ? e : null; }
function scannedSpan(i) { return inPage(scannedSpans[i]); }
// The elements carrying a link in a picture's parent, the parent among them.
function linksIn(scope) {
    var list = Array.prototype.slice.call(scope.querySelectorAll("[href]"));
    if (scope.hasAttribute("href")) list.unshift(scope);
    return list;
}
function isBody(e) { return e && e.tagName.toUpperCase() === "BODY"; }
// A picture's links: those around it in its parent, or its own when it stands in BODY.
function linksOfImage(img) {
    var p = img.parentElement;
    return p ? linksIn(isBody(p) ? img : p) : [];
}
// A picture standing directly in BODY is a record of its own: its own HTML stands for it, and
// the BODY (once, as "P") tells whether the page holds a link at all.
function scan() {
    var out = [], images = document.getElementsByTagName("IMG"), spans = document.getElementsByTagName("SPAN");
    scannedSpans = Array.prototype.slice.call(spans);
    scannedImages = [];
    writtenLinks = new Map();
    var bodySent = false;
    for (var i = 0; i < images.length; i++) {
        var img = images[i], p = img.parentElement;
        var inBody = isBody(p);
        scannedImages.push({ img: img, links: linksOfImage(img) });
        if (inBody && !bodySent) { out.push("P" + p.outerHTML); bodySent = true; }
        out.push(inBody ? "B" + img.outerHTML : "I" + (p ? p.outerHTML : ""));
    }
    for (var j = 0; j < spans.length; j++) out.push("S" + spans[j].innerHTML);
    return out.join("\u0001");
}
// An attribute's value as its markup shows it ("&amp;"), as the value itself.
function markupValue(text) {
    var a = document.createElement("textarea");
    a.innerHTML = text;
    return a.value;
}
// Only the picture's source and the links around it change: the texts beside it in the same
// parent stay as they stand now, typed over or not. A link goes back to the page's own when
// its record's link does.
function setPicture(i, src, oldLink, newLink) {
    var s = scannedImages[i];
    if (!s || !inPage(s.img)) return "0";
    var changed = false;
    if (src && s.img.getAttribute("src") !== src) {
        s.img.setAttribute("src", src);
        changed = true;
    }
    if (oldLink) {
        var was = markupValue(oldLink), want = markupValue(newLink), back = was === want;
        s.links.forEach(function (e) {
            if (!inPage(e)) return;
            var href = e.getAttribute("href"), writer = writtenLinks.get(e);
            if (back ? writer !== i : href !== was && writer === undefined) return;
            if (back) writtenLinks.delete(e);
            else writtenLinks.set(e, i);
            if (href !== want) {
                e.setAttribute("href", want);
                changed = true;
            }
        });
    }
    return changed ? "1" : "0";
}

// The elements of `before` (taken from an element's content before it was written anew)
// matched to those of `after` (its new content): by place when as many stand there, else in
// order by what they hold. One whose like is no longer there has no match.
function matchElements(before, after, key) {
    var map = new Map();
    if (before.length === after.length) {
        before.forEach(function (e, k) { map.set(e, after[k]); });
        return map;
    }
    var from = 0;
    before.forEach(function (e) {
        for (var k = from; k < after.length; k++) {
            if (key(after[k]) === key(e)) {
                map.set(e, after[k]);
                from = k + 1;
                return;
            }
        }
    });
    return map;
}
function elementsIn(scope, tag) { return Array.prototype.slice.call(scope.getElementsByTagName(tag)); }
// A SPAN's content written anew replaces the SPANs and pictures inside it: the records of
// those go on with the elements that now stand in their places.
function setSpanHtml(i, html) {
    var s = scannedSpan(i);
    if (!s) return "0";
    var spans = elementsIn(s, "SPAN"), images = elementsIn(s, "IMG");
    s.innerHTML = html;
    var spanMap = matchElements(spans, elementsIn(s, "SPAN"), function (e) { return e.textContent; });
    var imageMap = matchElements(images, elementsIn(s, "IMG"), function (e) { return e.getAttribute("src"); });
    scannedSpans = scannedSpans.map(function (e) { return spanMap.get(e) || e; });
    scannedImages.forEach(function (r) {
        var now = imageMap.get(r.img);
        if (now) {
            r.img = now;
            r.links = linksOfImage(now);
        }
    });
    return "1";
}
// The scanned SPANs (in the page) around an element or inside it, by index.
function spansAround(e) {
    var list = [];
    if (!inPage(e)) return "";
    scannedSpans.forEach(function (s, k) {
        if (s !== e && inPage(s) && (s.contains(e) || e.contains(s))) list.push(k);
    });
    return list.join(",");
}

// ---- Operations --------------------------------------------------------------------------
var ops = {
    ready: function () { return document.readyState !== "loading" && body(false) ? "1" : "0"; },
    pageHtml: function () { return document.documentElement ? document.documentElement.outerHTML : ""; },
    bodyHtml: function () { var b = body(true); return b ? b.innerHTML : ""; },
    setBodyHtml: function (html) { var b = body(true); if (!b) return "0"; b.innerHTML = html; return "1"; },
    clean: cleanHtml,
    design: function () { return designOn() ? "1" : "0"; },
    exec: function (name, value) { restoreFocusedSelection(); return document.execCommand(name, false, value) ? "1" : "0"; },
    state: function (name) { try { return document.queryCommandState(name) ? "1" : "0"; } catch (e) { return "0"; } },
    value: function (name) { try { return String(document.queryCommandValue(name)); } catch (e) { return ""; } },
    setFontSize: function (px) { return setFontSize(px) ? "1" : "0"; },
    getFontSize: function () { return String(getFontSize()); },
    insertTable: function (rows, columns) { return insertTable(rows, columns) ? "1" : "0"; },
    insertColumn: insertColumn,
    insertRow: insertRow,
    replaceSelection: function (html) { return replaceSelection(html) ? "1" : "0"; },
    hasSelection: function () { return selectedElement(false) ? "1" : "0"; },
    setStyleRule: function (selector, property, value) { return setStyleRule(selector, property, value) ? "1" : "0"; },
    setBodyAttribute: function (name, value) { var b = body(true); if (!b) return "0"; b.setAttribute(name, value); return "1"; },
    scan: scan,
    setPicture: setPicture,
    reloadPictures: function (url) {
        // Pictures of a file saved over under its own name, whatever query their address adds,
        // are loaded again; their markup stays.
        var images = document.getElementsByTagName("IMG"), n = 0, want;
        try { want = decodeURI(url); } catch (e) { return "0"; }
        for (var i = 0; i < images.length; i++) {
            var img = images[i], shown, src = img.getAttribute("src");
            try { shown = decodeURI(img.src.split(/[?#]/)[0]); } catch (e) { continue; }
            if (shown !== want) continue;
            img.removeAttribute("src");
            img.setAttribute("src", src);
            n++;
        }
        return n ? "1" : "0";
    },
    spanHtml: function (i) { var s = scannedSpan(i); return s ? s.innerHTML : ""; },
    hasSpan: function (i) { return scannedSpan(i) ? "1" : "0"; },
    setSpanHtml: setSpanHtml,
    spansAroundSpan: function (i) { return spansAround(scannedSpans[i]); },
    spansAroundPicture: function (i) { var r = scannedImages[i]; return r ? spansAround(r.img) : ""; }
};
// The guard that kept the page's own scripts from running goes once the page is parsed (its
// policy stays in force): the page reads back as it was given.
function dropGuard() {
    var g = document.getElementById("pupu-guard");
    if (g && g.tagName.toUpperCase() === "META") g.remove();
}
document.addEventListener("DOMContentLoaded", dropGuard, true);
window.__pupu = {
    call: function (request) {
        dropGuard();
        var r = JSON.parse(request), op = ops[r.op];
        if (!op) return "";
        var result = op.apply(null, r.a || []);
        return result === undefined || result === null ? "" : String(result);
    }
};

// ---- Page events -------------------------------------------------------------------------
// Ctrl+H, N, O, R, S and T belong to the editor while the page is being designed; Ctrl+Z and
// Ctrl+Y undo and redo its edits, which the engine does not do on its own keys here.
document.addEventListener("keydown", function (ev) {
    if (!designOn() || !ev.ctrlKey || ev.shiftKey || ev.altKey) return;
    var key = String(ev.key || "").toUpperCase();
    if (key === "Z" || key === "Y") {
        ev.preventDefault();
        ev.stopPropagation();
        document.execCommand(key === "Z" ? "undo" : "redo", false, null);
        return;
    }
    if ("HNORST".indexOf(key) < 0 || key.length !== 1) return;
    ev.preventDefault();
    ev.stopPropagation();
    post("key:" + key);
}, true);
// Enter turns the paragraphs the editing made into DIV blocks; the next key-up then drops
// the FONT elements left empty.
document.addEventListener("keyup", function (ev) {
    if (!designOn()) return;
    var paragraphs = document.getElementsByTagName("P");
    if (ev.key === "Enter" && paragraphs.length) {
        var list = Array.prototype.slice.call(paragraphs);
        for (var i = list.length - 1; i >= 0; i--) {
            var p = list[i];
            p.insertAdjacentHTML("beforebegin", "<DIV>" + (p.innerHTML || "&nbsp;") + "</DIV>");
            p.remove();
        }
        var s = window.getSelection();
        if (s && s.rangeCount && s.modify) s.modify("move", "backward", "character");
        enterPending = true;
        return;
    }
    if (enterPending) {
        enterPending = false;
        var fonts = Array.prototype.slice.call(document.getElementsByTagName("FONT"));
        for (var j = fonts.length - 1; j >= 0; j--)
            if (trim(fonts[j].innerHTML) === "") fonts[j].remove();
    }
}, true);
// Right clicks are the editor's in every mode; the context menu in design mode.
document.addEventListener("mousedown", function (ev) {
    if (ev.button === 2) { ev.preventDefault(); ev.stopPropagation(); }
}, true);
document.addEventListener("contextmenu", function (ev) {
    if (designOn()) { ev.preventDefault(); ev.stopPropagation(); }
}, true);
document.addEventListener("paste", function () { post("paste"); }, true);
document.addEventListener("input", function () { post("edit"); }, true);
document.addEventListener("selectionchange", function () { keepFocusedSelection(); post("ui"); });
window.addEventListener("blur", function () { post("blur"); });
})();
)JS";

// Design mode belongs to the document, so a newly loaded page starts without it and needs this run
// again. The bridge script reads the same property through designOn(): with it off, the shortcut,
// Enter and context menu handlers return early, so Ctrl+S posts "key:S" only after this has run.
// The paste, input, selection and blur messages, and the blocking of the right mouse button, do
// not depend on it. It stands apart from the bridge script, so a page can be shown, scanned and
// written to through the bridge without being editable by typing.
const char* const kDesignModeScript = "document.designMode = 'on';";

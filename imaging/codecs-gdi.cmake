# Drawing, text and clipboard operations work through platform/gdi's canvas (Cairo, Pango; no wx).
target_link_libraries(imaging PUBLIC tesvan_gdi)

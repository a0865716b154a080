// The one source of a precompiled header's provider (cmake/pch.cmake): the header is the point.

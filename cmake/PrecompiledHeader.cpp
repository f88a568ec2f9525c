// The libraries' shared precompiled header is made with this (empty) source.

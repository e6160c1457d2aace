#!/bin/sh
# The strip that cpack runs on installed binaries (CMAKE_STRIP), doing what
# Debian's dh_strip does for executables: also drop the .comment and .note
# sections, which hold compiler versions and nothing a user needs.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"

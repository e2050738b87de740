// Only carries the test programs' precompiled header.

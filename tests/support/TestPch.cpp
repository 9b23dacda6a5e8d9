// The object of the test programs' shared precompiled header; it holds nothing.

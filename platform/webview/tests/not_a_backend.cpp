// A loadable module without the backend entry.
extern "C" int not_a_backend() { return 0; }

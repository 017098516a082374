// The probe keeps a reference it never releases: --check-refs must report it and fail.
plugin.keep({});

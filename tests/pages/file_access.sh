#!/bin/sh
# Fixtures of file_access.js that a page script cannot make: links into the key store, a
# FIFO, a sparse file over the default size cap (2 GB; it takes no disk space).
set -e
cd "$1"
ln -s keystore/personal/signer.pem key-link.pem
ln -s keystore/root root-link
ln -s keystore/root/planted.pem dangling.pem
mkfifo fifo
truncate -s 3G sparse.bin

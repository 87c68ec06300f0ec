#!/usr/bin/env bash
# Remakes vamp/velmora.n3, the plugins' description for hosts that read one,
# from the built plugin library: vamp-rdf-template-generator (vamp-examples)
# describes what velmora.so reports; its template comments are dropped and
# the frequency outputs marked as pitch.
#   tools/make_vamp_n3.sh [BUILD_DIR]     BUILD_DIR defaults to build/default
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
{
  echo "# The plugins' description for hosts that read one (Sonic Visualiser's"
  echo "# transform finder), made by tools/make_vamp_n3.sh from the built velmora.so;"
  echo "# vamp/vamp_host_test.py checks that it names every plugin and output."
  VAMP_PATH=$build/vamp vamp-rdf-template-generator https://velmora.invalid/rdf/plugins/ velmora 2>/dev/null |
    grep -v '^ *#' | sed 's/ *$//' | cat -s |
    sed 's/^\(    vamp:unit  *"Hz" ;\)$/\1\n    vamp:computes_signal_type  af:Pitch ;/'
} >vamp/velmora.n3

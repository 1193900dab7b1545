#!/usr/bin/env bash
# Builds the MessagePack decoder fuzzer (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   run-decoder-fuzz.sh [seconds]     default 60
# Exits non-zero on a crash, hang, sanitizer report or build failure.
# Needs g++ 12, libzstd, {fmt} and libFuzzer's runtime (libclang-rt-14-dev).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../../.." && pwd)"
codec="$root/core/model/codec"
seconds="${1:-60}"
work="${QUODA_FUZZ_DIR:-$root/build-fuzz-codec}"
mkdir -p "$work/obj" "$work/corpus"

runtime=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | sort -V | tail -n1 || true)
if [ -z "$runtime" ]; then
  echo "run-decoder-fuzz: libFuzzer runtime not found (install libclang-rt-14-dev)" >&2
  exit 2
fi

flags=(-std=c++23 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root" -I"$root/libs")
objs=()
for src in "$codec"/*.cpp "$here/decoder_fuzz.cpp"; do
  obj="$work/obj/$(basename "$src" .cpp).o"
  g++ "${flags[@]}" -fsanitize-coverage=trace-pc,trace-cmp -c "$src" -o "$obj"
  objs+=("$obj")
done
g++ -std=c++23 -O1 -c "$here/coverage_shim.cpp" -o "$work/obj/coverage_shim.o"
# The shim's coverage callback replaces the runtime's refusal of trace-pc.
g++ -fsanitize=address,undefined "$work/obj/coverage_shim.o" "${objs[@]}" \
  -Wl,--allow-multiple-definition "$runtime" -lzstd -lfmt -lpthread -o "$work/decoder_fuzz"

# A few valid values to start from.
printf '\x81\xa5model\x80' > "$work/corpus/document"
printf '\x97\xa1x\x90\xc0\x92\x01\x02\xc4\x01\x05\xca\x3f\x80\x00\x00\xc3' > "$work/corpus/node-array"
printf '\x81\xa8Constant\xca\x3f\x80\x00\x00' > "$work/corpus/enum"

cd "$work"
./decoder_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 corpus

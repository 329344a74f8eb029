# What each speed device of the reused workers buys, sourced by bench/run.sh,
# which sets build, bin, results, machine, quick and measure. The harness
# built with its device switches (harness-devices-10000) runs 10,000 empty
# cases with every device on and with each one off in turn
# (VORN_CHECK_DEVICES_OFF, src/run/speed_devices.hpp), in alternating rounds.

if [[ $quick == 1 ]]; then
  device_rounds=3
else
  device_rounds=15
fi
devices=(claim-index completion-batches doorbell report-tick thread-name-check kept-capture-buffer
  signal-set-up-restore signal-set-up-watch report-batches lazy-workers)

echo "=== the speed devices of the reused workers, one at a time ==="
device_runs=()
for width in 1 2; do
  device_runs+=(--case "all on --test-threads=$width" "$bin/harness-devices-10000 --test-threads=$width")
  for device in "${devices[@]}"; do
    device_runs+=(--case "$device off --test-threads=$width"
      "env VORN_CHECK_DEVICES_OFF=$device $bin/harness-devices-10000 --test-threads=$width")
  done
done
alternate --rounds "$device_rounds" --warmup 1 --output "$results/devices.json" "${device_runs[@]}"
python3 bench/report/record_machine.py "$machine" phase devices

// Quick mode (BENCH_QUICK=1): one run on small inputs, which proves that a benchmark
// works to its end; its figures set no goal.
export const quick = process.env.BENCH_QUICK === '1'

/** `full` in a real run, `small` in quick mode. */
export const sized = (full, small) => (quick ? small : full)

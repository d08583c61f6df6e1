// Page side of the latency benchmark, last part: the object the driver calls through
// the call channel. A setup puts the page in a state; an action's prepare answers where
// to click and which region to watch, and its finish checks the outcome and answers
// the computation's time.
window.latencyBench = {
  async setup(name, options) {
    const setup = setups[name]
    if (!setup) throw new Error(`no setup ${name}`)
    return named(`setup ${name}`, () => setup(options || {}))
  },
  prepare: (name, options) => runPart('prepare', name, options),
  finish: (name, options) => runPart('finish', name, options),
}

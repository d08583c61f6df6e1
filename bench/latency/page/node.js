// Page side of the latency benchmark, the node page: a screenshot with its node tree
// through the page's 截图 button (not measured), then picks on the picture (a click on
// a node's middle, the first after the screenshot and later ones) and clicks on rows of
// the tree. Each pick or row names a node other than the one selected.
const nodePage = { picks: 0, rows: null }
const nodeParts = () =>
  partsOf({ picture: '.picture-body', tree: '.tree-body', props: '.props-body', code: '.code-body', log: '.log-panel' })

function timeNodeCalls() {
  const store = imageStore()
  for (const name of ['findNodeByPosition', 'getNodePath', 'selectNode', 'generateCode']) timing.wrap(store, name)
}

setups.nodeShot = async () => {
  await goTo('/node', '节点', '.node-tool')
  timeNodeCalls()
  const store = imageStore()
  const before = store.nodeTreeData
  element('截图 button', '.node-tool button', '截图').click()
  await until('the node tree', () => store.nodeTreeData !== before && store.nodeTreeData.length > 0, 30000)
  await frames(3)
  nodePage.picks = 0
  return { screen: [store.screenWidth, store.screenHeight] }
}

/** Leaves of the tree whose middle shows on the visible part of the picture, at least `least` pixels wide and high. */
function pickableLeaves(least = 4) {
  const store = imageStore()
  const canvas = element('node canvas', '.node-canvas')
  const view = element('picture view', '.picture-body').getBoundingClientRect()
  const rect = canvas.getBoundingClientRect()
  const style = getComputedStyle(canvas)
  const border = (side) => Number.parseFloat(style.getPropertyValue(`border-${side}-width`)) || 0
  const box = {
    left: rect.left + border('left'),
    top: rect.top + border('top'),
    width: rect.width - border('left') - border('right'),
    height: rect.height - border('top') - border('bottom'),
  }
  const sx = box.width / store.screenWidth
  const sy = box.height / store.screenHeight
  const found = []
  const walk = (items) => {
    for (const item of items || []) {
      if (!item) continue
      const kids = (item.children || []).filter(Boolean)
      if (kids.length > 0) {
        walk(kids)
        continue
      }
      const b = item.info && item.info.boundsInScreen
      if (!b || b.length !== 4) continue
      const w = (b[2] - b[0]) * sx
      const h = (b[3] - b[1]) * sy
      const x = Math.round(box.left + ((b[0] + b[2]) / 2) * sx)
      const y = Math.round(box.top + ((b[1] + b[3]) / 2) * sy)
      if (w >= least && h >= least && y > view.top + 2 && y < view.bottom - 2 && x > view.left + 2 && x < view.right - 2)
        found.push({ id: item.id, x, y })
    }
  }
  walk(store.nodeTreeData)
  return found
}

actions.nodePick = {
  async prepare() {
    const store = imageStore()
    const leaves = pickableLeaves()
    if (leaves.length < 2) throw new Error(`only ${leaves.length} nodes to pick on the shown picture`)
    const current = store.nodeInfoTableData
    // A different leaf each time, spread over the picture.
    const leaf = leaves[(nodePage.picks * 7 + 3) % leaves.length]
    nodePage.picks++
    nodePage.rows = current
    timing.reset()
    return { input: { kind: 'click', x: leaf.x, y: leaf.y }, parts: nodeParts(), node: leaf.id }
  },
  async finish() {
    const computeMs = await timing.total(['findNodeByPosition', 'getNodePath', 'selectNode', 'generateCode'], 'node pick')
    if (imageStore().nodeInfoTableData === nodePage.rows) throw new Error('the pick selected no new node')
    return { computeMs }
  },
}

actions.treeRow = {
  async prepare() {
    const rows = [...document.querySelectorAll('.tree-body .el-tree-node')].filter(
      (r) => !r.classList.contains('is-current') && visible(r) && r.querySelector('.node-row'),
    )
    const body = element('tree', '.tree-body').getBoundingClientRect()
    const inside = rows.filter((r) => {
      const b = r.getBoundingClientRect()
      return b.top >= body.top && b.bottom <= body.bottom
    })
    if (inside.length === 0) throw new Error('no other tree row shown')
    nodePage.rows = imageStore().nodeInfoTableData
    timing.reset()
    const row = inside[Math.floor(inside.length / 2)]
    return click(row.querySelector('.node-row'), nodeParts())
  },
  async finish() {
    const computeMs = await timing.total(['selectNode', 'generateCode'], 'tree row')
    if (imageStore().nodeInfoTableData === nodePage.rows) throw new Error('the row selected no new node')
    return { computeMs }
  },
}

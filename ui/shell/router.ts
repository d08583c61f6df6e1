import { createRouter, createWebHistory, type RouteRecordRaw, type RouterHistory } from 'vue-router'
import Home from '@ui/devices/Home.vue'
import ImageTool from '@ui/image/ImageTool.vue'
import NodeTool from '@ui/node/NodeTool.vue'
import ProjectTool from '@ui/projects/ProjectTool.vue'

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: Home, meta: { title: '设备连接' } },
  { path: '/image', name: 'ImageTool', component: ImageTool, meta: { title: '图色工具' } },
  { path: '/node', name: 'NodeTool', component: NodeTool, meta: { title: '节点工具' } },
  { path: '/project', name: 'ProjectTool', component: ProjectTool, meta: { title: '项目管理' } },
]

/** Plain paths, no fragment; a path that matches no route leaves the page area empty. */
export function createAppRouter(history: RouterHistory = createWebHistory()) {
  return createRouter({ history, routes })
}

// freeglut as the page provides it: one window, the page's canvas, with
// the callbacks, the event loop step and the buffer swap the display layer
// uses. Key events come from the page's keyboard as freeglut delivers them
// on X11 (characters as XLookupString makes them, the special-key numbers
// below). Numbers are freeglut's own.
#pragma once

#include <GL/gl.h>
#include <cstdarg>

constexpr unsigned int GLUT_RGBA = 0x0000;
constexpr unsigned int GLUT_DOUBLE = 0x0002;
constexpr unsigned int GLUT_DEPTH = 0x0010;

constexpr GLenum GLUT_DISPLAY_MODE_POSSIBLE = 0x0190;
constexpr GLenum GLUT_WINDOW_WIDTH = 0x0066;
constexpr GLenum GLUT_WINDOW_HEIGHT = 0x0067;

constexpr int GLUT_DOWN = 0;
constexpr int GLUT_UP = 1;
constexpr int GLUT_LEFT_BUTTON = 0;
constexpr int GLUT_MIDDLE_BUTTON = 1;
constexpr int GLUT_RIGHT_BUTTON = 2;

constexpr int GLUT_KEY_F1 = 0x0001;
constexpr int GLUT_KEY_F2 = 0x0002;
constexpr int GLUT_KEY_F3 = 0x0003;
constexpr int GLUT_KEY_F4 = 0x0004;
constexpr int GLUT_KEY_F5 = 0x0005;
constexpr int GLUT_KEY_F6 = 0x0006;
constexpr int GLUT_KEY_F7 = 0x0007;
constexpr int GLUT_KEY_F8 = 0x0008;
constexpr int GLUT_KEY_F9 = 0x0009;
constexpr int GLUT_KEY_F10 = 0x000A;
constexpr int GLUT_KEY_F11 = 0x000B;
constexpr int GLUT_KEY_F12 = 0x000C;
constexpr int GLUT_KEY_LEFT = 0x0064;
constexpr int GLUT_KEY_UP = 0x0065;
constexpr int GLUT_KEY_RIGHT = 0x0066;
constexpr int GLUT_KEY_DOWN = 0x0067;
constexpr int GLUT_KEY_PAGE_UP = 0x0068;
constexpr int GLUT_KEY_PAGE_DOWN = 0x0069;
constexpr int GLUT_KEY_HOME = 0x006A;
constexpr int GLUT_KEY_END = 0x006B;
constexpr int GLUT_KEY_INSERT = 0x006C;
constexpr int GLUT_KEY_NUM_LOCK = 0x006D;
constexpr int GLUT_KEY_BEGIN = 0x006E;
constexpr int GLUT_KEY_DELETE = 0x006F;
constexpr int GLUT_KEY_SHIFT_L = 0x0070;
constexpr int GLUT_KEY_SHIFT_R = 0x0071;
constexpr int GLUT_KEY_CTRL_L = 0x0072;
constexpr int GLUT_KEY_CTRL_R = 0x0073;
constexpr int GLUT_KEY_ALT_L = 0x0074;
constexpr int GLUT_KEY_ALT_R = 0x0075;

void glutInit(int* argc, char** argv);
void glutInitDisplayMode(unsigned int mode);
void glutInitWindowSize(int width, int height);
void glutInitWindowPosition(int x, int y);
// Called, instead of ending the process, when the window cannot go on.
void glutInitErrorFunc(void (*callback)(const char* format, va_list arguments));
int glutGet(GLenum query);

int glutCreateWindow(const char* title);
void glutSetWindowTitle(const char* title);
void glutReshapeWindow(int width, int height);
void glutPostRedisplay();
void glutSwapBuffers();
// One round: every event the page has queued goes to its callback, then a
// posted redisplay runs the display callback.
void glutMainLoopEvent();

void glutDisplayFunc(void (*callback)());
void glutReshapeFunc(void (*callback)(int width, int height));
void glutKeyboardFunc(void (*callback)(unsigned char character, int x, int y));
void glutKeyboardUpFunc(void (*callback)(unsigned char character, int x, int y));
void glutSpecialFunc(void (*callback)(int key, int x, int y));
void glutSpecialUpFunc(void (*callback)(int key, int x, int y));
void glutMouseFunc(void (*callback)(int button, int state, int x, int y));
void glutMotionFunc(void (*callback)(int x, int y));
void glutPassiveMotionFunc(void (*callback)(int x, int y));
void glutMouseWheelFunc(void (*callback)(int wheel, int direction, int x, int y));

// The smallest freeglut program with a 640x400 double-buffered window, as a
// baseline for the program's resident memory.
#include <GL/freeglut.h>

namespace {

void draw()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    glutCreateWindow("Minimal");
    glutDisplayFunc(draw);
    glutMainLoop();
}

// Descriptors: named attributes (kept in an attribute object, which get_Attributes hands out)
// and a transform. The transform is a 4 x 4 matrix M applied to row vectors, p' = p M, with
// the translation in M[12], M[13], M[14]; of it the 2-D affine part
//     x' = M[0] x + M[4] y + M[12]      y' = M[1] x + M[5] y + M[13]
// is what TransformPoint2D and its twins apply (KV_MATRIX_NORMAL) or undo (KV_MATRIX_INVERSE).
// Rotations turn about the z axis only. A descriptor counts as rotated when the affine part
// mixes x and y (M[1] or M[4] not zero, beyond rounding): a quarter turn is rotated, a half
// turn or a mirror is not. Operations that a 2-D stand-in has no use for answer
// E_NOTIMPL.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "KvAttribute.h"

namespace kvhost {

namespace {

// Stored row by row: the element in row i and column j is m[i * 4 + j]. There are no default
// values, so a Matrix must be filled before it is read.
struct Matrix {
    double m[16];

    static Matrix Identity() {
        Matrix r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
        return r;
    }
    // this applied first, then b (row vectors).
    Matrix Then(const Matrix& b) const {
        // The product goes into a separate matrix because each row of the old values is read for
        // four results. A shift by 10 followed by a scale of 2 gives M[0] = 2 and M[12] = 20, so x
        // = 1 becomes 22, the same as (1 + 10) * 2.
        Matrix r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0.0;
                for (int k = 0; k < 4; ++k)
                    s += m[i * 4 + k] * b.m[k * 4 + j];
                r.m[i * 4 + j] = s;
            }
        return r;
    }
};

// The affine part, or its inverse: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a, b, c, d, e, f;
};

// Combines two independent parts, the attributes and the matrix. Relative changes to the matrix
// pass through Combine, and the point methods read it through AffineOf, so the multiplication
// order and the inverse are each defined in one place.
class ATL_NO_VTABLE CKvDescriptorNative : public CComObjectRootEx<CComSingleThreadModel>,
                                          public IKvDescriptorNative {
public:
    BEGIN_COM_MAP(CKvDescriptorNative)
    COM_INTERFACE_ENTRY(IKvDescriptorNative)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        // ATL calls FinalConstruct while creating the object and gives the object up if it fails.
        // The other methods can therefore use attributes_ without a null check.
        matrix_ = Matrix::Identity();
        return CreateAttributes(&attributes_);
    }

    // --- attributes --------------------------------------------------------------------------
    STDMETHOD(get_Attributes)(IDispatch** Attributes) override {
        if (Attributes == nullptr)
            return E_POINTER;
        *Attributes = nullptr;
        // This is the live attribute object and not a copy: values put through it show up in
        // GetAttribute here.
        return attributes_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Attributes));
    }
    STDMETHOD(get_AttributeCount)(LONG* Count) override { return attributes_->GetAttributeCount(Count); }
    STDMETHOD(get_ProtectAttributes)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_ProtectAttributes)(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(GetAttribute)(BSTR Name, VARIANT* Type, VARIANT* Value) override {
        return attributes_->GetAttribute(Name, Type, Value);
    }
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value, LONG Type) override {
        return attributes_->PutAttribute(Name, Value, Type);
    }
    // CKvAttribute offers no removal through its interface, so this and RemoveAllAttributes go
    // straight to the store behind it.
    STDMETHOD(RemoveAttribute)(BSTR Name) override { return Store().Remove(Name); }
    STDMETHOD(RemoveAllAttributes)() override {
        Store().Clear();
        return S_OK;
    }
    STDMETHOD(Init)(IDispatch*, LONG) override { return E_NOTIMPL; }
    STDMETHOD(Merge)(IDispatch*) override { return E_NOTIMPL; }
    STDMETHOD(Pop)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(Push)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(Reset)(LONG) override { return E_NOTIMPL; }

    // --- the transform -----------------------------------------------------------------------
    STDMETHOD(LoadIdentity)() override {
        matrix_ = Matrix::Identity();
        return S_OK;
    }
    STDMETHOD(IsIdentity)(VARIANT_BOOL* Status) override {
        if (Status == nullptr)
            return E_POINTER;
        // The comparison is by bytes, without a tolerance, and -0.0 differs from 0.0. Rotating an
        // identity by 0 still passes: its op holds -0.0 in M[4], but Then starts each sum at 0.0,
        // which turns it back into 0.0.
        const Matrix id = Matrix::Identity();
        *Status = std::memcmp(matrix_.m, id.m, sizeof id.m) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHOD(IsRotated)(VARIANT_BOOL* Status) override {
        if (Status == nullptr)
            return E_POINTER;
        // Mixing beyond rounding: the sine of a half turn computed in doubles is not quite 0.
        const double* m = matrix_.m;
        // Each limit is relative to the size of its own row, so the answer does not depend on
        // scale: with a scale of 1000 a leftover of 1e-13 is ignored, while a quarter turn scaled
        // to 1e-6 still counts. A row of zeros does not count as mixing.
        const bool mixes = std::fabs(m[1]) > 1e-12 * (std::fabs(m[0]) + std::fabs(m[1])) ||
                           std::fabs(m[4]) > 1e-12 * (std::fabs(m[4]) + std::fabs(m[5]));
        *Status = mixes ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHOD(GetScaling)(double*, double*, double*) override { return E_NOTIMPL; }
    STDMETHOD(GetTranslation)(double*, double*, double*) override { return E_NOTIMPL; }
    STDMETHOD(GetMatrix)(KV_MATRIX_TYPE MatrixType, double* Matrix) override {
        if (Matrix == nullptr)
            return E_POINTER;
        if (MatrixType != KV_MATRIX_NORMAL)
            return MatrixType == KV_MATRIX_INVERSE ? E_NOTIMPL : E_INVALIDARG;
        // The caller's array must have room for 16 doubles.
        std::memcpy(Matrix, matrix_.m, sizeof matrix_.m);
        return S_OK;
    }
    STDMETHOD(SetMatrix)(KV_MATRIX_TYPE MatrixType, double* Matrix) override {
        if (Matrix == nullptr)
            return E_POINTER;
        if (MatrixType != KV_MATRIX_NORMAL)
            return MatrixType == KV_MATRIX_INVERSE ? E_NOTIMPL : E_INVALIDARG;
        // All 16 values are taken unchecked, including those outside the 2-D part, which later
        // multiplications carry along. A matrix that cannot be undone is accepted here and fails
        // only when its inverse is asked for.
        std::memcpy(matrix_.m, Matrix, sizeof matrix_.m);
        return S_OK;
    }
    STDMETHOD(MultMatrix)(KV_MATRIX_OPERATION MatrixOperation, double* Matrix) override {
        if (Matrix == nullptr)
            return E_POINTER;
        // The parameter Matrix hides the type of the same name, so the type needs the word struct
        // here.
        struct Matrix op;
        std::memcpy(op.m, Matrix, sizeof op.m);
        return Combine(MatrixOperation, op);
    }
    STDMETHOD(Rotate)
    (KV_MATRIX_OPERATION MatrixOperation, double dRotation, double VectorX, double VectorY,
     double VectorZ) override {
        if (VectorX != 0.0 || VectorY != 0.0 || VectorZ == 0.0)
            return E_NOTIMPL; // only turns in the drawing plane
        // Only the sign of VectorZ matters, not its length: 30 degrees about (0, 0, -5) is a turn
        // by -30. A positive angle turns the x axis towards the y axis.
        const double degrees = VectorZ > 0.0 ? dRotation : -dRotation;
        double c = std::cos(degrees * std::numbers::pi / 180.0),
               s = std::sin(degrees * std::numbers::pi / 180.0);
        // Quarter turns are exact, so that a turned page maps whole units to whole units.
        if (std::isfinite(degrees) && std::fmod(degrees, 90.0) == 0.0) {
            // fmod keeps the sign of its first operand, so 4 is added before the remainder is
            // taken: -90 gives -1, then 3, and 450 gives 1, then 5, then 1. Reducing before the
            // conversion to long keeps large angles within its range.
            const long quarter = long(std::fmod(degrees / 90.0, 4.0) + 4.0) % 4;
            static const double cosines[] = {1, 0, -1, 0}, sines[] = {0, 1, 0, -1};
            c = cosines[quarter];
            s = sines[quarter];
        }
        Matrix op = Matrix::Identity();
        // Row 0 is where the x axis goes and row 1 where the y axis goes. At 90 degrees the point
        // (1, 0) becomes (0, 1).
        op.m[0] = c;
        op.m[1] = s;
        op.m[4] = -s;
        op.m[5] = c;
        return Combine(MatrixOperation, op);
    }
    STDMETHOD(Scale)
    (KV_MATRIX_OPERATION MatrixOperation, double ScaleX, double ScaleY, double ScaleZ) override {
        // Factors of zero are accepted, but a zero ScaleX or ScaleY makes the 2-D part impossible
        // to undo. ScaleZ has no effect on the 2-D points.
        Matrix op = Matrix::Identity();
        op.m[0] = ScaleX;
        op.m[5] = ScaleY;
        op.m[10] = ScaleZ;
        return Combine(MatrixOperation, op);
    }
    STDMETHOD(Translate)
    (KV_MATRIX_OPERATION MatrixOperation, double TranslateX, double TranslateY, double TranslateZ) override {
        Matrix op = Matrix::Identity();
        op.m[12] = TranslateX;
        op.m[13] = TranslateY;
        op.m[14] = TranslateZ;
        return Combine(MatrixOperation, op);
    }
    STDMETHOD(TransformPoint2D)(KV_MATRIX_TYPE MatrixType, LONG* X, LONG* Y) override {
        if (X == nullptr || Y == nullptr)
            return E_POINTER;
        LONG x = *X, y = *Y;
        HRESULT hr = TransformInt(MatrixType, &x, &y);
        if (SUCCEEDED(hr)) {
            *X = x;
            *Y = y;
        }
        return hr;
    }
    STDMETHOD(TransformPoints2D)(KV_MATRIX_TYPE MatrixType, LONG NoPoints, LONG* Points) override {
        if (NoPoints < 0)
            return E_INVALIDARG;
        if (NoPoints > 0 && Points == nullptr)
            return E_POINTER;
        // All points or none: transform a copy first.
        try {
            // Points holds x, y pairs, so there are twice as many values as points; widening
            // NoPoints first keeps the doubling from overflowing a LONG. With no points the range
            // is empty, even for a null pointer, and MatrixType is not looked at.
            std::vector<LONG> out(Points, Points + 2 * size_t(NoPoints));
            for (size_t i = 0; i < out.size(); i += 2) {
                HRESULT hr = TransformInt(MatrixType, &out[i], &out[i + 1]);
                if (FAILED(hr))
                    return hr;
            }
            std::copy(out.begin(), out.end(), Points);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    STDMETHOD(TransformPoint3D)(KV_MATRIX_TYPE, double*, double*, double*) override { return E_NOTIMPL; }
    STDMETHOD(TransformPoints3D)(KV_MATRIX_TYPE, LONG, double*) override { return E_NOTIMPL; }
    STDMETHOD(TransformRect)(KV_MATRIX_TYPE, RECT*) override { return E_NOTIMPL; }
    STDMETHOD(TransformRectD)(KV_MATRIX_TYPE, RECTD*) override { return E_NOTIMPL; }
    STDMETHOD(TransformCube)(KV_MATRIX_TYPE, CUBE*) override { return E_NOTIMPL; }
    STDMETHOD(GetTransformedLength)(KV_MATRIX_TYPE, double, double, double, double*) override {
        return E_NOTIMPL;
    }
    STDMETHOD(GetClipRect)(KV_RECT_TYPE, RECT*) override { return E_NOTIMPL; }
    STDMETHOD(SetClipRect)(KV_RECT_TYPE, RECT*) override { return E_NOTIMPL; }
    STDMETHOD(GetClipRectD)(KV_RECT_TYPE, RECTD*) override { return E_NOTIMPL; }
    STDMETHOD(SetClipRectD)(KV_RECT_TYPE, RECTD*) override { return E_NOTIMPL; }
    STDMETHOD(GetClipCube)(KV_CUBE_TYPE, CUBE*) override { return E_NOTIMPL; }
    STDMETHOD(SetClipCube)(KV_CUBE_TYPE, CUBE*) override { return E_NOTIMPL; }
    STDMETHOD(ReconcileClipRects)(IDispatch*) override { return E_NOTIMPL; }
    STDMETHOD(ReconcileClipCubes)(IDispatch*) override { return E_NOTIMPL; }
    STDMETHOD(IsProjected)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(Project)(KV_MATRIX_OPERATION, double, double, double) override { return E_NOTIMPL; }
    STDMETHOD(TransformPoints3F)(KV_MATRIX_TYPE, LONG, float*) override { return E_NOTIMPL; }
    STDMETHOD(TransformPoint2D_D)(KV_MATRIX_TYPE MatrixType, double* X, double* Y) override {
        if (X == nullptr || Y == nullptr)
            return E_POINTER;
        Affine t;
        HRESULT hr = AffineOf(MatrixType, &t);
        if (FAILED(hr))
            return hr;
        // Both inputs are saved first, because *X is overwritten before *Y is computed from the
        // old x.
        const double x = *X, y = *Y;
        *X = t.a * x + t.c * y + t.e;
        *Y = t.b * x + t.d * y + t.f;
        return S_OK;
    }
    STDMETHOD(TransformPoints2D_D)(KV_MATRIX_TYPE MatrixType, LONG NoPoints, double* Points) override {
        if (NoPoints < 0)
            return E_INVALIDARG;
        if (NoPoints > 0 && Points == nullptr)
            return E_POINTER;
        Affine t;
        // The steps that can fail come before the loop, so the points can be changed in place and
        // still be all or none. Unlike in TransformPoints2D, the matrix type is checked even when
        // there are no points, and results are neither rounded nor tested for range.
        HRESULT hr = AffineOf(MatrixType, &t);
        if (FAILED(hr))
            return hr;
        for (size_t i = 0; i < 2 * size_t(NoPoints); i += 2) {
            const double x = Points[i], y = Points[i + 1];
            Points[i] = t.a * x + t.c * y + t.e;
            Points[i + 1] = t.b * x + t.d * y + t.f;
        }
        return S_OK;
    }
    STDMETHOD(TransformPoints3FByGivenMarix)(KV_MATRIX_TYPE, LONG, float*, double*) override {
        return E_NOTIMPL;
    }

protected:
    // The cast holds because attributes_ is set only by CreateAttributes, which makes exactly this
    // class. Filling attributes_ with another implementation of IKvAttribute would break it.
    AttributeStore& Store() { return static_cast<CComObject<CKvAttribute>*>(attributes_.p)->Store(); }

private:
    // Post-multiplying applies op after the current transform, pre-multiplying before it. With a
    // scale of 2 in place, a shift by 10 ends up as M[12] = 10 when post-multiplied and 20 when
    // pre-multiplied. An unknown operation leaves the matrix unchanged.
    HRESULT Combine(KV_MATRIX_OPERATION operation, const Matrix& op) {
        if (operation == KV_POST_MULTIPLY)
            matrix_ = matrix_.Then(op);
        else if (operation == KV_PRE_MULTIPLY)
            matrix_ = op.Then(matrix_);
        else
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT AffineOf(KV_MATRIX_TYPE type, Affine* t) const {
        const double* m = matrix_.m;
        const Affine n{m[0], m[1], m[4], m[5], m[12], m[13]};
        if (type == KV_MATRIX_NORMAL) {
            *t = n;
            return S_OK;
        }
        if (type != KV_MATRIX_INVERSE)
            return E_INVALIDARG;
        // Only a determinant of exactly zero, or one that is infinite or not a number, is refused;
        // a very small one is still inverted.
        const double det = n.a * n.d - n.b * n.c;
        if (det == 0.0 || !std::isfinite(det))
            return E_FAIL; // the transform cannot be undone
        t->a = n.d / det;
        t->b = -n.b / det;
        t->c = -n.c / det;
        t->d = n.a / det;
        // The shift is undone through the inverse factors, so a to d must be set first. For a
        // scale of 2 and a shift of 10 in x, a is 0.5 and e is -5, which takes 22 back to 6.
        t->e = -(t->a * n.e + t->c * n.f);
        t->f = -(t->b * n.e + t->d * n.f);
        return S_OK;
    }

    // Rounds to the nearest whole number; a result outside 32 bits (or not a number) leaves the
    // point as it was and fails.
    HRESULT TransformInt(KV_MATRIX_TYPE type, LONG* x, LONG* y) const {
        Affine t;
        HRESULT hr = AffineOf(type, &t);
        if (FAILED(hr))
            return hr;
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. Both results are
        // computed before either coordinate is written.
        const double rx = std::round(t.a * *x + t.c * *y + t.e);
        const double ry = std::round(t.b * *x + t.d * *y + t.f);
        // Written as a negated test so that NaN, which fails every comparison, is refused too. It
        // must come before the casts, since converting a double that does not fit a LONG is
        // undefined.
        if (!(rx >= -2147483648.0 && rx <= 2147483647.0 && ry >= -2147483648.0 && ry <= 2147483647.0))
            return DISP_E_OVERFLOW;
        *x = LONG(rx);
        *y = LONG(ry);
        return S_OK;
    }

    Matrix matrix_;
    CComPtr<IKvAttribute> attributes_;
};

// The descriptor that also answers IKvDescriptor, the dispatch-based twin through which the
// filter reads the host options. Its GetAttribute is the same operation as the native one.
class ATL_NO_VTABLE CKvDescriptor : public CKvDescriptorNative, public NoDispatch<IKvDescriptor> {
public:
    BEGIN_COM_MAP(CKvDescriptor)
    COM_INTERFACE_ENTRY(IKvDescriptorNative)
    COM_INTERFACE_ENTRY(IKvDescriptor)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(GetAttribute)(BSTR Name, VARIANT* Type, VARIANT* Value) override {
        // Both base interfaces declare GetAttribute, and this override serves them both. The class
        // name in the call picks the base version; without it the method would call itself.
        return CKvDescriptorNative::GetAttribute(Name, Type, Value);
    }
};

// Creates either descriptor class and returns it with one reference owned by the caller.
// CreateInstance also runs FinalConstruct, so a failure to make the attribute object comes back
// from here.
template <class T> HRESULT Make(IKvDescriptorNative** descriptor) {
    CComObject<T>* object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    return object->QueryInterface(__uuidof(IKvDescriptorNative), reinterpret_cast<void**>(descriptor));
}

} // namespace

// Both kinds come back as IKvDescriptorNative. Only the one made with options answers a
// QueryInterface for IKvDescriptor.
HRESULT CreateDescriptor(bool withOptions, IKvDescriptorNative** descriptor) {
    if (descriptor == nullptr)
        return E_POINTER;
    *descriptor = nullptr;
    return withOptions ? Make<CKvDescriptor>(descriptor) : Make<CKvDescriptorNative>(descriptor);
}

} // namespace kvhost
